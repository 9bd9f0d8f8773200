#include "gui/shell/ReceiverMenu.h"

#include "core/ReceiverApp.h"
#include "gui/common/DockToggle.h"
#include "gui/common/ElidingLabel.h"
#include "gui/common/Symbols.h"

#include <QCheckBox>
#include <QCursor>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <utility>

namespace corvane {

namespace {

const QColor kOrange(0xc2, 0x5e, 0x00);
const QColor kGreen(0x1a, 0x7f, 0x37);

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

QFont scaled(const QFont& base, double factor, bool bold = false)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

// Outside text (pad names, application names, log lines) is never read as markup.
QLabel* plainLabel(const QString& text = {}, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A line of the activity list. Its size is fixed, so a new text is drawn and never measured:
// the layout takes that size instead of laying the text out for a hint.
class RecentRow final : public QLabel {
public:
    using QLabel::QLabel;
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSizeHint() const override { return minimumSize(); }
};

void secondary(QLabel* label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
}

void colored(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

QLabel* symbolLabel(const std::string& name, int size, const QColor& color)
{
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        drawSymbol(painter, QRectF(0, 0, size, size), name, size, color);
    }
    auto* label = new QLabel;
    label->setPixmap(pixmap);
    label->setFixedSize(size, size);
    return label;
}

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A labelled row: the label in a 90 px column, the value wrapping as far down as it needs.
QWidget* row(const QString& label, QLabel*& value, const QFont& font)
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* name = plainLabel(label);
    name->setFont(font);
    secondary(name);
    name->setFixedWidth(ReceiverMenu::kLabelWidth);
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    value = plainLabel();
    value->setFont(font);
    value->setWordWrap(true);
    value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(name, 0, Qt::AlignTop);
    layout->addWidget(value, 1, Qt::AlignTop);
    return box;
}

// Only a text that differs is set: an unchanged one would still be laid out and drawn again.
bool setChangedText(QLabel* label, const QString& text)
{
    if (label->text() == text)
        return false;
    label->setText(text);
    return true;
}

QString portText(std::int64_t port)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<qlonglong>(port));
}

} // namespace

ReceiverMenu::ReceiverMenu(Receiver& receiver, DockSetting& dock, QWidget* parent)
    : QWidget(parent), receiver_(receiver)
{
    setObjectName(QStringLiteral("receiverMenu"));
    setWindowTitle(QStringLiteral("Corvane 受信"));
    setFixedWidth(kWidth);

    const QFont base = font();
    const QFont callout = scaled(base, 0.95);
    const QFont caption = scaled(base, 0.85);

    // Everything above "終了" scrolls when the screen is too short for it.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("menuScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrolled_ = new QWidget;
    scrolled_->setObjectName(QStringLiteral("menuContents"));
    // Its rows take the room they are given (a long name ends in "…"), never more.
    scrolled_->setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(scrolled_);
    layout->setContentsMargins(kMargin, kMargin, kMargin, 0);
    layout->setSpacing(10);
    footer_ = new QWidget;
    auto* footerLayout = new QVBoxLayout(footer_);
    footerLayout->setContentsMargins(kMargin, 10, kMargin, kMargin);
    footerLayout->setSpacing(10);
    QVBoxLayout* into = layout;
    auto add = [&](QWidget* widget) {
        sections_.push_back(widget);
        into->addWidget(widget);
    };

    // 1. Title and the settings button.
    auto* header = new QWidget;
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    auto* title = plainLabel(QStringLiteral("Corvane 受信"));
    title->setFont(scaled(base, 1.15, true));
    auto* openSettings = new QPushButton(QStringLiteral("設定を開く…"));
    openSettings->setObjectName(QStringLiteral("openSettings"));
    connect(openSettings, &QPushButton::clicked, this, &ReceiverMenu::settingsRequested);
    headerLayout->addWidget(title);
    headerLayout->addStretch(1);
    headerLayout->addWidget(openSettings);
    add(header);

    // 2. The Dock switch.
    auto* toggle = new DockToggle(dock);
    toggle->setFont(caption);
    add(toggle);

    // 3–5. Pads, front application, addresses.
    add(row(QStringLiteral("iPhone/iPad"), pads_, callout));
    pads_->setObjectName(QStringLiteral("padsValue"));
    add(row(QStringLiteral("手前のアプリ"), frontApp_, callout));
    frontApp_->setObjectName(QStringLiteral("frontAppValue"));
    add(row(QStringLiteral("IP アドレス"), addresses_, callout));
    addresses_->setObjectName(QStringLiteral("addressValue"));
    add(divider());

    // 7. The pairing code.
    auto* codeRow = new QWidget;
    auto* codeLayout = new QHBoxLayout(codeRow);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    codeLayout->setSpacing(6);
    auto* codeName = plainLabel(QStringLiteral("ペアリングの番号"));
    codeName->setFont(callout);
    secondary(codeName);
    codeName->setFixedWidth(kLabelWidth);
    code_ = plainLabel();
    code_->setObjectName(QStringLiteral("pairingCode"));
    QFont codeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    codeFont.setPointSizeF(base.pointSizeF() * 1.7);
    codeFont.setBold(true);
    code_->setFont(codeFont);
    code_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    codeLayout->addWidget(codeName, 0, Qt::AlignBaseline);
    codeLayout->addWidget(code_, 1, Qt::AlignBaseline);
    add(codeRow);

    // 8. Pads waiting for the code.
    waiting_ = plainLabel();
    waiting_->setObjectName(QStringLiteral("waitingText"));
    waiting_->setFont(caption);
    waiting_->setWordWrap(true);
    colored(waiting_, kOrange);
    add(waiting_);

    // 9. Paired devices.
    devices_ = new QWidget;
    devices_->setObjectName(QStringLiteral("pairedDevices"));
    devicesLayout_ = new QVBoxLayout(devices_);
    devicesLayout_->setContentsMargins(0, 0, 0, 0);
    devicesLayout_->setSpacing(4);
    add(devices_);
    add(divider());

    // 11. The stored configuration.
    add(row(QStringLiteral("設定"), settings_, callout));
    settings_->setObjectName(QStringLiteral("settingsValue"));
    add(divider());

    // 13. Permission to send keys.
    auto* permission = new QWidget;
    auto* permissionLayout = new QVBoxLayout(permission);
    permissionLayout->setContentsMargins(0, 0, 0, 0);
    permissionLayout->setSpacing(6);
    trustedBox_ = new QWidget;
    trustedBox_->setObjectName(QStringLiteral("trusted"));
    {
        auto* l = new QHBoxLayout(trustedBox_);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(symbolLabel("checkmark.seal.fill", 16, kGreen));
        auto* text = plainLabel(QStringLiteral("キー入力の許可：OK") + QString::fromStdString(receiver_.reachNote()));
        text->setFont(callout);
        text->setWordWrap(true);
        colored(text, kGreen);
        l->addWidget(text, 1);
    }
    untrustedBox_ = new QWidget;
    untrustedBox_->setObjectName(QStringLiteral("untrusted"));
    {
        auto* l = new QVBoxLayout(untrustedBox_);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(6);
        auto* head = new QHBoxLayout;
        head->addWidget(symbolLabel("exclamationmark.triangle.fill", 16, kOrange));
        auto* text = plainLabel(QStringLiteral("キー入力の許可がまだです"));
        text->setFont(callout);
        colored(text, kOrange);
        head->addWidget(text, 1);
        l->addLayout(head);
        auto* hint = plainLabel(QStringLiteral(
            "システム設定 → プライバシーとセキュリティ → アクセシビリティ で「CorvaneReceiver」を ON にしてください。"));
        hint->setFont(caption);
        hint->setWordWrap(true);
        l->addWidget(hint);
        auto* buttons = new QHBoxLayout;
        auto* ask = new QPushButton(QStringLiteral("許可を求める"));
        ask->setObjectName(QStringLiteral("requestAccessibility"));
        // X11 has no prompt: asking is reading the permission again.
        connect(ask, &QPushButton::clicked, this, [this] { changed(padsPart); });
        auto* open = new QPushButton(QStringLiteral("設定を開く"));
        open->setObjectName(QStringLiteral("openAccessibilitySettings"));
        connect(open, &QPushButton::clicked, this,
            [this] { receiver_.logActivity("この環境にはキー入力の許可の設定画面がありません"); });
        buttons->addWidget(ask);
        buttons->addWidget(open);
        buttons->addStretch(1);
        l->addLayout(buttons);
    }
    permissionLayout->addWidget(trustedBox_);
    permissionLayout->addWidget(untrustedBox_);
    add(permission);
    add(divider());

    // 15–16. The OBS link.
    obsSwitch_ = new QCheckBox(QStringLiteral("OBS とつなぐ"));
    obsSwitch_->setObjectName(QStringLiteral("obsSwitch"));
    connect(obsSwitch_, &QCheckBox::toggled, this, [this](bool on) {
        auto settings = receiver_.obsSettings();
        settings.enabled = on;
        receiver_.setOBSSettings(settings);
    });
    add(obsSwitch_);
    obsBox_ = new QWidget;
    obsBox_->setObjectName(QStringLiteral("obsBox"));
    {
        auto* l = new QVBoxLayout(obsBox_);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(8);
        l->addWidget(row(QStringLiteral("OBS"), obsSummary_, callout));
        obsSummary_->setObjectName(QStringLiteral("obsSummary"));
        auto* controls = new QHBoxLayout;
        password_ = new QLineEdit;
        password_->setObjectName(QStringLiteral("obsPassword"));
        password_->setEchoMode(QLineEdit::Password);
        password_->setPlaceholderText(QStringLiteral("WebSocket のパスワード"));
        password_->setAccessibleName(password_->placeholderText());
        // Stored when the field is left or Return is pressed: one keyring write per change.
        connect(password_, &QLineEdit::editingFinished, this, &ReceiverMenu::commitPassword);
        port_ = new QLineEdit;
        port_->setObjectName(QStringLiteral("obsPort"));
        port_->setPlaceholderText(QStringLiteral("ポート"));
        port_->setAccessibleName(port_->placeholderText());
        port_->setFixedWidth(60);
        connect(port_, &QLineEdit::editingFinished, this, &ReceiverMenu::commitPort);
        auto* link = new QPushButton(QStringLiteral("つなぐ"));
        link->setObjectName(QStringLiteral("obsConnect"));
        connect(link, &QPushButton::clicked, this, [this] { receiver_.connectOBS(); });
        controls->addWidget(password_, 1);
        controls->addWidget(port_);
        controls->addWidget(link);
        l->addLayout(controls);
    }
    add(obsBox_);
    add(divider());

    // 18–19. Recent activity.
    auto* recentTitle = plainLabel(QStringLiteral("最近の受信"));
    recentTitle->setFont(caption);
    secondary(recentTitle);
    add(recentTitle);
    recent_ = new QWidget;
    recent_->setObjectName(QStringLiteral("recentLog"));
    recentLayout_ = new QVBoxLayout(recent_);
    recentLayout_->setContentsMargins(0, 0, 0, 0);
    recentLayout_->setSpacing(2);
    add(recent_);

    into = footerLayout;
    add(divider());

    // 21. Quit.
    auto* quit = new QPushButton(QStringLiteral("終了"));
    quit->setObjectName(QStringLiteral("quit"));
    connect(quit, &QPushButton::clicked, this, &ReceiverMenu::quitRequested);
    auto* quitRow = new QWidget;
    auto* quitLayout = new QHBoxLayout(quitRow);
    quitLayout->setContentsMargins(0, 0, 0, 0);
    quitLayout->addWidget(quit);
    quitLayout->addStretch(1);
    add(quitRow);
    scroll_->setWidget(scrolled_);
    outer->addWidget(scroll_, 1);
    outer->addWidget(footer_);
    scrolled_->installEventFilter(this);
    devices_->installEventFilter(this);

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // One face for Latin and Japanese where there is one, so no line is drawn in another size.
    const QString cjkMono = QStringLiteral("Noto Sans Mono CJK JP");
    if (QFontDatabase::hasFamily(cjkMono))
        mono.setFamilies({cjkMono, mono.family()});
    mono.setPointSizeF(base.pointSizeF() * 0.8);
    recentFont_ = mono;

    frame_.setSingleShot(true);
    frame_.setTimerType(Qt::PreciseTimer);
    connect(&frame_, &QTimer::timeout, this, &ReceiverMenu::bringUpToDate);
    // Only where the system cannot say when its network changed: a look now and then.
    addressRecheck_.setInterval(Receiver::kAddressRecheck);
    connect(&addressRecheck_, &QTimer::timeout, this, [this] { changed(addressPart); });

    connect(&receiver_, &Receiver::padsChanged, this, [this] { changed(padsPart); });
    connect(&receiver_, &Receiver::pairingChanged, this, [this] { changed(pairingPart); });
    connect(&receiver_, &Receiver::configChanged, this, [this] { changed(configPart); });
    connect(&receiver_, &Receiver::obsStatusChanged, this, &ReceiverMenu::obsStatusChanged);
    connect(&receiver_, &Receiver::obsSettingsChanged, this, [this] { changed(obsPart); });
    connect(&receiver_, &Receiver::addressesChanged, this, [this] { changed(addressPart); });
    connect(&receiver_, &Receiver::activityChanged, this, [this] {
        ++newLines_;
        changed(activityPart);
    });
}

void ReceiverMenu::changed(unsigned parts)
{
    dirty_ |= parts;
    if (!isVisible())
        return;
    // New lines alone never bring a pending update nearer (many a second while pads are busy).
    if (frame_.isActive() && (parts & ~unsigned(activityPart)) == 0)
        return;
    // The first change after a quiet period shows on the next turn of the event loop. The OBS
    // link passes through "searching" at every attempt, for a moment when nothing answers: its
    // changes alone wait a while from the change, so that an attempt failing as the one before
    // shows nothing at all.
    const bool prompt = (dirty_ & ~unsigned(activityPart | obsPart | obsStatusPart)) != 0;
    const int period = prompt ? kFrameMs : kActivityMs;
    qint64 since = sinceUpdate_.isValid() ? sinceUpdate_.elapsed() : period;
    if (!prompt && (parts & (obsPart | obsStatusPart)))
        since = 0;
    const int wait = static_cast<int>(std::max<qint64>(0, period - since));
    if (frame_.isActive() && frame_.remainingTime() <= wait)
        return;
    frame_.start(wait);
}

void ReceiverMenu::obsStatusChanged()
{
    // An attempt that fails as the one before comes back to what is shown: the update it asked
    // for is no longer needed, and with nothing else waiting no timer wakes the program for it.
    if (isVisible() && obsSummary_->text() == qs(menutext::obsSummary(receiver_.obsStatus()))) {
        dirty_ &= ~unsigned(obsStatusPart);
        if (dirty_ == 0)
            frame_.stop();
        return;
    }
    changed(obsStatusPart);
}

void ReceiverMenu::showEvent(QShowEvent* event)
{
    // Before it is drawn: what changed while hidden, and the height for it.
    bringUpToDate();
    if (!receiver_.addressesFollowed())
        addressRecheck_.start();
    QWidget::showEvent(event);
}

void ReceiverMenu::hideEvent(QHideEvent* event)
{
    frame_.stop();
    addressRecheck_.stop();
    if (dropRemovedRows())
        fitted_ = false;
    QWidget::hideEvent(event);
}

bool ReceiverMenu::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // Any row's new size reaches the window as a layout request.
    if (event->type() == QEvent::LayoutRequest && isVisible())
        fitHeight();
    return handled;
}

bool ReceiverMenu::eventFilter(QObject* watched, QEvent* event)
{
    // The scrolled part's rows ask their own parent to lay them out again, not the window.
    if (watched == scrolled_ && event->type() == QEvent::LayoutRequest && isVisible())
        fitHeight();
    else if (watched == devices_ && event->type() == QEvent::Leave && dropRemovedRows())
        fitHeight();
    return QWidget::eventFilter(watched, event);
}

void ReceiverMenu::bringUpToDate()
{
    frame_.stop();
    const unsigned parts = dirty_;
    dirty_ = 0;
    bool touched = false;
    if (parts & padsPart)
        touched |= updatePads();
    if (parts & (padsPart | addressPart))
        touched |= updateAddresses();
    if (parts & pairingPart)
        touched |= updatePairing();
    if (parts & configPart)
        touched |= setChangedText(settings_, qs(menutext::settingsRow(receiver_.config())));
    if (parts & (obsPart | obsStatusPart))
        touched |= updateObs();
    if (parts & activityPart)
        touched |= updateRecent();
    sinceUpdate_.start();
    ++updates_;
    // Measuring lays out every text again: only when something shown changed.
    if (touched || !fitted_) {
        fitted_ = true;
        fitHeight();
    }
}

int ReceiverMenu::contentsHeight() const
{
    // Nested layouts hand their new sizes up only as they are activated, which the event loop
    // does later: activate them now, the innermost first, so the measure is of what is shown.
    const auto children = findChildren<QWidget*>();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (QLayout* inner = (*it)->layout(); inner && !(*it)->isHidden())
            inner->activate();
    // A layout without wrapping text has no height for a width (-1): its hint is its height.
    auto heightOf = [](QWidget* part) {
        QLayout* layout = part->layout();
        return layout->hasHeightForWidth() ? layout->totalHeightForWidth(kWidth) : layout->totalSizeHint().height();
    };
    return heightOf(scrolled_) + heightOf(footer_);
}

void ReceiverMenu::fitHeight()
{
    // The contents keep the fixed width; the height is what they need at that width, so every
    // wrapped value keeps all its lines and no rows spread apart, unless there is no room for
    // them: then they scroll.
    const int wanted = contentsHeight();
    int limit = heightLimit_;
    if (limit <= 0) {
        const QScreen* on = screen();
        // A normal window's frame takes room too.
        limit = on ? on->availableGeometry().height() - std::max(0, frameGeometry().height() - height()) : wanted;
    }
    const bool scrolls = wanted > limit;
    const Qt::ScrollBarPolicy bar = scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (scroll_->verticalScrollBarPolicy() != bar)
        scroll_->setVerticalScrollBarPolicy(bar);
    const int width = kWidth + (scrolls ? scroll_->verticalScrollBar()->sizeHint().width() : 0);
    const int height = scrolls ? std::max(limit, footer_->sizeHint().height() + 2 * kMargin) : wanted;
    if (minimumWidth() != width || maximumWidth() != width)
        setFixedWidth(width);
    if (this->height() != height || this->width() != width)
        resize(width, height);
}

bool ReceiverMenu::updatePads()
{
    bool touched = setChangedText(pads_, qs(menutext::padsRow(receiver_.clients(), receiver_.listening())));
    touched |= setChangedText(frontApp_, qs(menutext::valueOrDash(receiver_.frontApp())));
    const std::string waiting = menutext::waitingText(receiver_.waitingForPairing());
    touched |= setChangedText(waiting_, qs(waiting));
    touched |= setShown(waiting_, !waiting.empty());
    touched |= setShown(trustedBox_, receiver_.trusted());
    touched |= setShown(untrustedBox_, !receiver_.trusted());
    return touched;
}

bool ReceiverMenu::setShown(QWidget* widget, bool shown)
{
    if (widget->isHidden() == !shown)
        return false;
    widget->setVisible(shown);
    return true;
}

bool ReceiverMenu::updateAddresses()
{
    return setChangedText(addresses_,
        qs(menutext::valueOrDash(menutext::addressRow(receiver_.localAddresses(), receiver_.port()))));
}

bool ReceiverMenu::updatePairing()
{
    const bool touched = setChangedText(code_, qs(receiver_.pairingCode()));
    return updateDevices() || touched;
}

bool ReceiverMenu::updateDevices()
{
    // A new code alone leaves the rows (and a button under the mouse) as they are.
    const auto& devices = receiver_.pairedDevices();
    std::vector<const PairingStore::Device*> shown;
    for (const auto& row : deviceRows_)
        if (row.device)
            shown.push_back(&*row.device);
    const bool same = devicesMade_
        && std::equal(devices.begin(), devices.end(), shown.begin(), shown.end(),
            [](const auto& a, const auto* b) { return a.id == b->id && a.name == b->name; });
    if (same)
        return false;
    devicesMade_ = true;

    auto listed = [&](const std::string& id) {
        return std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.id == id; });
    };
    // Rows stay where they are when the devices that remain keep their order and new ones come
    // last, as removing and pairing leave them.
    std::size_t next = 0;
    bool inPlace = true;
    for (const auto& row : deviceRows_) {
        if (!row.device || listed(row.device->id) == devices.end())
            continue;
        if (next >= devices.size() || devices[next].id != row.device->id || devices[next].name != row.device->name) {
            inPlace = false;
            break;
        }
        ++next;
    }
    // Under the pointer a removed row leaves a blank of its height: the next row's "外す" must
    // not slide under a double click's second press.
    const bool pointerOver = devices_->isVisible()
        && (devices_->underMouse() || devices_->rect().contains(devices_->mapFromGlobal(QCursor::pos())));
    // Hiding a row under the pointer sends it leave events, which may come back here: the rows
    // are settled first, and only then hidden.
    std::vector<QWidget*> gone;
    std::vector<QWidget*> blank;
    std::vector<DeviceRow> rows;
    for (auto& row : deviceRows_) {
        if (inPlace && (!row.device || listed(row.device->id) != devices.end())) {
            rows.push_back(std::move(row));
        } else if (inPlace && pointerOver) {
            blank.push_back(row.line);
            rows.push_back(DeviceRow{std::nullopt, row.line});
        } else {
            gone.push_back(row.line);
        }
    }
    if (!inPlace)
        next = 0;
    deviceRows_ = std::move(rows);
    for (QWidget* line : blank) {
        line->setFixedHeight(line->height());
        for (auto* child : line->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->hide();
    }
    for (QWidget* line : gone) {
        devicesLayout_->removeWidget(line);
        line->hide();
        line->deleteLater(); // a click may still be on its way out of its button
    }
    for (; next < devices.size(); ++next) {
        QWidget* line = deviceRow(devices[next]);
        devicesLayout_->addWidget(line);
        line->show(); // now, not on a later turn: the height is measured with it
        deviceRows_.push_back(DeviceRow{devices[next], line});
    }
    devices_->setVisible(!deviceRows_.empty());
    return true;
}

QWidget* ReceiverMenu::deviceRow(const PairingStore::Device& device)
{
    auto* line = new QWidget(devices_);
    line->setObjectName(QStringLiteral("device:") + qs(device.id));
    auto* l = new QHBoxLayout(line);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(symbolLabel("iphone", 16, palette().color(QPalette::PlaceholderText)));
    auto* name = new ElidingLabel;
    name->setObjectName(QStringLiteral("deviceName"));
    name->setFont(scaled(font(), 0.95));
    name->setFullText(qs(device.name));
    l->addWidget(name, 1);
    auto* remove = new QPushButton(QStringLiteral("外す"));
    remove->setObjectName(QStringLiteral("unpair"));
    remove->setFont(scaled(font(), 0.85));
    // One "外す" per row: a screen reader names the device it removes.
    remove->setAccessibleName(qs(device.name) + QStringLiteral(" を外す"));
    const std::string id = device.id;
    connect(remove, &QPushButton::clicked, this, [this, id] { receiver_.removePairedDevice(id); });
    l->addWidget(remove);
    return line;
}

bool ReceiverMenu::dropRemovedRows()
{
    std::vector<QWidget*> gone;
    std::erase_if(deviceRows_, [&](const DeviceRow& row) {
        if (!row.device)
            gone.push_back(row.line);
        return !row.device;
    });
    // Only now: hiding sends leave events, which may come back here.
    for (QWidget* line : gone) {
        devicesLayout_->removeWidget(line);
        line->hide();
        line->deleteLater();
    }
    if (!gone.empty())
        devices_->setVisible(!deviceRows_.empty());
    return !gone.empty();
}

bool ReceiverMenu::updateObs()
{
    const auto settings = receiver_.obsSettings();
    bool touched = false;
    if (obsSwitch_->isChecked() != settings.enabled) {
        const QSignalBlocker blocker(obsSwitch_);
        obsSwitch_->setChecked(settings.enabled);
        touched = true;
    }
    touched |= setShown(obsBox_, settings.enabled);
    touched |= setChangedText(obsSummary_, qs(menutext::obsSummary(receiver_.obsStatus())));
    if (!password_->hasFocus() && password_->text() != qs(settings.password)) {
        password_->setText(qs(settings.password));
        touched = true;
    }
    if (!port_->hasFocus() && port_->text() != portText(settings.port)) {
        port_->setText(portText(settings.port));
        touched = true;
    }
    return touched;
}

void ReceiverMenu::commitPassword()
{
    auto settings = receiver_.obsSettings();
    const std::string typed = password_->text().toStdString();
    if (typed == settings.password)
        return;
    settings.password = typed;
    receiver_.setOBSSettings(settings);
}

void ReceiverMenu::commitPort()
{
    auto settings = receiver_.obsSettings();
    QLocale locale;
    bool ok = false;
    const qlonglong port = locale.toLongLong(port_->text().trimmed(), &ok);
    if (ok && port >= 1 && port <= 65535 && port != settings.port) {
        settings.port = port;
        receiver_.setOBSSettings(settings);
    }
    // Anything else keeps the old port and shows it again.
    port_->setText(portText(receiver_.obsSettings().port));
}

QLabel* ReceiverMenu::recentLine()
{
    auto* line = new RecentRow(recent_);
    line->setTextFormat(Qt::PlainText);
    line->setObjectName(QStringLiteral("recentLine"));
    line->show();
    return line;
}

bool ReceiverMenu::updateRecent()
{
    const std::vector<std::string> shown = menutext::recentShown(receiver_.recentActivity());
    const std::size_t fresh = std::exchange(newLines_, 0);
    // The rows already shown stay and move down under the new lines, if they still read as the
    // receiver has them there; otherwise every row takes a new text.
    std::size_t kept = fresh < shown.size() ? std::min(recentShown_.size(), shown.size() - fresh) : 0;
    for (std::size_t i = 0; i < kept; ++i)
        if (recentShown_[i] != shown[fresh + i]) {
            kept = 0;
            break;
        }
    // A line still shown keeps the shortened text it has, wherever it goes.
    std::map<std::string, QString> shortened;
    for (std::size_t i = 0; i < recentShown_.size(); ++i)
        shortened.emplace(recentShown_[i], recentRows_[i]->text());
    const int width = kWidth - 2 * kMargin;
    auto show = [&](QLabel* row, const std::string& line) {
        const QString text = qs(line);
        const QFont rowFont = line == "—" && receiver_.recentActivity().empty() ? scaled(font(), 0.85) : recentFont_;
        if (row->font() != rowFont)
            row->setFont(rowFont);
        // One line each, of a fixed size: a new text repaints the row and asks nothing of the
        // layout. A long line ends in "…".
        const QFontMetrics metrics(rowFont);
        row->setFixedSize(width, metrics.height());
        const auto known = shortened.find(line);
        row->setText(known != shortened.end() ? known->second : metrics.elidedText(text, Qt::ElideRight, width));
        row->setToolTip(text);
        row->setAccessibleName(text); // the whole line, not the shortened one
    };
    auto drop = [&](QLabel* row) {
        recentLayout_->removeWidget(row);
        row->hide();
        row->deleteLater();
    };

    if (kept == 0) {
        const std::size_t rowsBefore = recentRows_.size();
        // All new (lines come faster than the window shows them): the rows stay in their places
        // and take the new texts; only a change in their number touches the layout.
        while (recentRows_.size() > shown.size()) {
            drop(recentRows_.back());
            recentRows_.pop_back();
            recentShown_.pop_back();
        }
        while (recentRows_.size() < shown.size()) {
            QLabel* row = recentLine();
            recentLayout_->addWidget(row);
            recentRows_.push_back(row);
            recentShown_.emplace_back();
        }
        for (std::size_t i = 0; i < shown.size(); ++i) {
            show(recentRows_[i], shown[i]);
            recentShown_[i] = shown[i];
        }
        return rowsBefore != shown.size();
    }

    const bool touched = kept != recentRows_.size() || kept != shown.size();
    // Rows that fell off the bottom are used again on top.
    std::vector<QLabel*> spare;
    while (recentRows_.size() > kept) {
        QLabel* row = recentRows_.back();
        recentRows_.pop_back();
        recentShown_.pop_back();
        recentLayout_->removeWidget(row);
        spare.push_back(row);
    }
    for (std::size_t i = shown.size() - kept; i-- > 0;) {
        QLabel* row = nullptr;
        if (!spare.empty()) {
            row = spare.back();
            spare.pop_back();
        } else {
            row = recentLine();
        }
        show(row, shown[i]);
        recentLayout_->insertWidget(0, row);
        recentRows_.push_front(row);
        recentShown_.push_front(shown[i]);
    }
    for (QLabel* row : spare)
        drop(row);
    keepRecentInScreenOrder();
    return touched;
}

void ReceiverMenu::keepRecentInScreenOrder()
{
    std::vector<QLabel*> made;
    for (QObject* child : recent_->children())
        if (auto* row = qobject_cast<QLabel*>(child); row && !row->isHidden())
            made.push_back(row);
    if (std::equal(made.begin(), made.end(), recentRows_.begin(), recentRows_.end()))
        return;
    // Raising a row moves it to the end of its parent's children.
    for (QLabel* row : recentRows_)
        row->raise();
}

} // namespace corvane
