/*
 * Shows the searchable palette of tool groups and installed applications, whose rows can be
 * dragged out, opened in an editor or turned into a scene. rebuild() makes groups_ from the
 * scenes, the customisation store, the catalogue and the scanned applications; refilter() then
 * hands the model what the search text lets through. The model holds positions in groups_, not
 * copies, and the delegate asks it for each row it paints, so replacing groups_ must be followed
 * at once by a model reset. Which groups are open is kept by title in open_, outside the tree,
 * because a reset drops the tree's own expansion. Edits, deletions and resets go to the store,
 * whose changed signal leads back to rebuild().
 */
#include "gui/toolbox/PaletteView.h"

#include "core/Receiver.h"
#include "editor/DragPayload.h"
#include "editor/SettingsModel.h"
#include "gui/common/Symbols.h"
#include "gui/common/DarkAppearance.h"
#include "gui/toolbox/ToolEditorSheet.h"
#include "model/ShortcutCatalog.h"
#include "platform/Applications.h"
#include "toolbox/ToolboxCustom.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDrag>
#include <QHelpEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

namespace corvane {

namespace {

constexpr int kHeaderHeight = 28;
constexpr int kRowHeight = 26;
constexpr int kSideMargin = 8;
constexpr int kRowIndent = 6; // rows stand a little in from their group's header
constexpr int kRowSymbolWidth = 20;
constexpr int kHeaderIcon = 16;
constexpr int kIconPixels = 40; // 20 points on a doubled screen

// The list's rows: one top-level row per shown group, its shown rows below it (a catalogue's
// "make a scene" row first).
constexpr quintptr kTopLevel = 0;

// A QFont is sized either in pixels or in points, and pixelSize() is -1 for the latter, so
// whichever is in use gets scaled. Pixel sizes are rounded and kept at 8 or more: 13 at 0.85 gives
// 11, while 9 at 0.8 gives 7 and is raised to 8.
QFont scaledFont(const QFont& base, double factor, bool bold = false)
{
    QFont f = base;
    if (f.pixelSize() > 0)
        f.setPixelSize(std::max(8, int(f.pixelSize() * factor + 0.5)));
    else
        f.setPointSizeF(f.pointSizeF() * factor);
    f.setBold(bold);
    return f;
}

QString makeSceneText(const ShortcutLibrary& library)
{
    return QStringLiteral("よく使う物で「%1」のシーンを作る").arg(QString::fromStdString(library.app.name.ja));
}

} // namespace

// A two-level model without node objects: a header's internal id is kTopLevel, and a child's is
// its header's row plus one. The third child of the second group is therefore row 2 with id 2. Ids
// are positions in shown_, so an index means nothing after the next reset().
class PaletteModel : public QAbstractItemModel {
public:
    explicit PaletteModel(PaletteView& view) : view_(view) { }

    // The reset makes attached views discard their indexes, selection and expansion, so the caller
    // has to apply the expansion again afterwards, as refilter() does.
    void reset(std::vector<PaletteRules::ShownGroup> shown)
    {
        beginResetModel();
        shown_ = std::move(shown);
        endResetModel();
    }
    const std::vector<PaletteRules::ShownGroup>& shown() const { return shown_; }

    const PaletteGroup* group(const QModelIndex& index) const
    {
        if (!index.isValid())
            return nullptr;
        // A header finds its place in shown_ by its own row, a child by its id less one; that
        // place then leads to the position in the view's unfiltered groups. The returned pointer
        // goes into those groups and is dead once rebuild() replaces them.
        const std::size_t g = index.internalId() == kTopLevel ? std::size_t(index.row()) : index.internalId() - 1;
        return g < shown_.size() ? &view_.groups()[shown_[g].group] : nullptr;
    }

    PaletteView::RowKind kind(const QModelIndex& index) const
    {
        // Blank space, an invalid index, also counts as a header. Callers for which that matters
        // must test the index or group() first, as activate() and contextMenu() do with group().
        if (!index.isValid() || index.internalId() == kTopLevel)
            return PaletteView::RowKind::header;
        const PaletteGroup* g = group(index);
        if (g->kind == PaletteGroup::Kind::apps)
            return PaletteView::RowKind::app;
        if (g->kind == PaletteGroup::Kind::library && index.row() == 0)
            return PaletteView::RowKind::makeScene;
        return PaletteView::RowKind::tool;
    }

    // The row's index in its group's rows (entries or apps); none for headers and the scene row.
    std::optional<std::size_t> member(const QModelIndex& index) const
    {
        if (!index.isValid() || index.internalId() == kTopLevel)
            return std::nullopt;
        const auto& s = shown_[index.internalId() - 1];
        const PaletteGroup& g = view_.groups()[s.group];
        // In a catalogue's group the scene row takes row 0, so the tools start at 1. Row 0 becomes
        // -1 and has no member; row 3 becomes 2 and yields s.rows[2], the third tool that passed
        // the filter. The result is a position in the group's unfiltered entries or apps.
        int row = index.row() - (g.kind == PaletteGroup::Kind::library ? 1 : 0);
        if (row < 0 || std::size_t(row) >= s.rows.size())
            return std::nullopt;
        return s.rows[std::size_t(row)];
    }

    const ToolEntry* entry(const QModelIndex& index) const
    {
        if (kind(index) != PaletteView::RowKind::tool)
            return nullptr;
        auto m = member(index);
        return m ? &group(index)->entries[*m] : nullptr;
    }
    const Palette::AppEntry* app(const QModelIndex& index) const
    {
        if (kind(index) != PaletteView::RowKind::app)
            return nullptr;
        auto m = member(index);
        return m ? &group(index)->apps[*m] : nullptr;
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        // rowCount() knows both levels, so this one test rejects rows past the end and any child
        // of a tool, application or scene row, which have none.
        if (column != 0 || row < 0 || row >= rowCount(parent))
            return {};
        if (!parent.isValid())
            return createIndex(row, 0, kTopLevel);
        return createIndex(row, 0, quintptr(parent.row()) + 1);
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid() || child.internalId() == kTopLevel)
            return {};
        // The child's id alone names its header: id 2 belongs to the header in row 1. A header's
        // id must stay kTopLevel, or it would look like somebody's child.
        return createIndex(int(child.internalId() - 1), 0, kTopLevel);
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        if (!parent.isValid())
            return int(shown_.size());
        if (parent.internalId() != kTopLevel || std::size_t(parent.row()) >= shown_.size())
            return 0;
        const auto& s = shown_[std::size_t(parent.row())];
        // The extra row is the scene row. It is counted here and subtracted in member(); the two
        // must agree, or each tool of a catalogue would show its neighbour's entry.
        return int(s.rows.size()) + (view_.groups()[s.group].kind == PaletteGroup::Kind::library ? 1 : 0);
    }
    int columnCount(const QModelIndex& = {}) const override { return 1; }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        auto k = kind(index);
        if (k == PaletteView::RowKind::tool || k == PaletteView::RowKind::app)
            return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
        // Headers and the scene row answer clicks but can be neither selected nor dragged.
        return Qt::ItemIsEnabled;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const PaletteGroup* g = group(index);
        if (!g)
            return {};
        switch (kind(index)) {
        case PaletteView::RowKind::header:
            if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
                return QString::fromStdString(g->title);
            // The badge's note. When the title is cut, the delegate's helpEvent() steps in first
            // and shows the title together with this note.
            if (role == Qt::ToolTipRole && PaletteRules::isCustomised(*g, view_.customStore()))
                return PaletteView::kHeaderBadgeTip;
            return {};
        case PaletteView::RowKind::makeScene:
            if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
                return makeSceneText(*g->library);
            return {};
        case PaletteView::RowKind::app:
            if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
                return QString::fromStdString(app(index)->name);
            return {};
        case PaletteView::RowKind::tool: {
            const ToolEntry* e = entry(index);
            if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
                return QString::fromStdString(e->title);
            if (role == Qt::ToolTipRole) // an empty help stays empty: no tooltip at all
                return QString::fromStdString(e->help ? *e->help : e->title);
            return {};
        }
        }
        return {};
    }

private:
    PaletteView& view_;
    std::vector<PaletteRules::ShownGroup> shown_;
};

namespace {

// Paints its rows entirely by itself and never calls the base class's paint, which is why the
// selection that dragging needs stays invisible.
class PaletteDelegate : public QStyledItemDelegate {
public:
    PaletteDelegate(PaletteView& view, PaletteModel& model, QObject* parent)
        : QStyledItemDelegate(parent), view_(view), model_(model)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // Headers are taller than the other rows, so the tree must not assume uniform row heights.
        return QSize(100, model_.kind(index) == PaletteView::RowKind::header ? kHeaderHeight : kRowHeight);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The painter is shared with the rows painted after this one; the save and restore pair
        // keeps fonts, pens and render hints from leaking into them.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setRenderHint(QPainter::TextAntialiasing);
        const auto kind = model_.kind(index);
        const int indent = kind == PaletteView::RowKind::header ? 0 : kRowIndent;
        const QRect r = option.rect.adjusted(kSideMargin + indent, 0, -kSideMargin, 0);
        const bool hover = option.state & QStyle::State_MouseOver;
        const QColor text = option.palette.color(QPalette::Text);
        const QColor secondary = secondaryTextColor();
        const PaletteGroup* g = model_.group(index);
        // The tint is drawn on the full row rather than on the indented r, and before the contents
        // so that it lies behind them. Headers get no hover effect, and the scene row is
        // underlined like a link instead.
        if (hover && kind != PaletteView::RowKind::header && kind != PaletteView::RowKind::makeScene) {
            QColor tint = text;
            tint.setAlphaF(0.08);
            p->setPen(Qt::NoPen);
            p->setBrush(tint);
            p->drawRoundedRect(QRectF(option.rect).adjusted(4, 1, -4, -1), 5, 5);
        }
        switch (kind) {
        case PaletteView::RowKind::header: paintHeader(*p, r, *g, option, index); break;
        case PaletteView::RowKind::tool: paintTool(*p, r, *model_.entry(index), option.font, text, secondary); break;
        case PaletteView::RowKind::app: paintApp(*p, r, *model_.app(index), option.font, text, secondary); break;
        case PaletteView::RowKind::makeScene: {
            QFont f = scaledFont(option.font, 0.85);
            if (hover)
                f.setUnderline(true);
            p->setFont(f);
            p->setPen(accentColor());
            const QString shown = QFontMetrics(f).elidedText(makeSceneText(*g->library), Qt::ElideRight,
                r.width() - kRowSymbolWidth);
            p->drawText(r.adjusted(kRowSymbolWidth + 8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, shown);
            break;
        }
        }
        p->restore();
    }

    // A header whose title is cut shows the whole title as its tooltip (over the badge's note).
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override
    {
        const PaletteGroup* g = model_.group(index);
        if (event && event->type() == QEvent::ToolTip && g && model_.kind(index) == PaletteView::RowKind::header) {
            // These are the margins paint() gives a header, with no indent. Together with the
            // shared titleRoom() and shownTitle() they make this test agree with what was drawn; a
            // change to the header's layout has to reach both places.
            const QRect r = option.rect.adjusted(kSideMargin, 0, -kSideMargin, 0);
            const bool badge = PaletteRules::isCustomised(*g, view_.customStore());
            const QString whole = QString::fromStdString(g->title);
            if (shownTitle(*g, option.font, titleRoom(r, badge)) != whole) {
                QString tip = whole;
                if (badge)
                    tip += QLatin1Char('\n') + PaletteView::kHeaderBadgeTip;
                QToolTip::showText(event->globalPos(), tip, view->viewport(), view->visualRect(index));
                // Returning true ends the handling here; otherwise the base class would go on to
                // show the model's tooltip, the badge's note alone.
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

    // The header's title as drawn in a header row of `r` (margins taken off): cut with "…" to
    // the room left by the icon, the badge and the open/closed mark.
    static QFont headerFont(const QFont& base) { return scaledFont(base, 0.95, true); }
    // In a row 300 wide, r runs from 8 to 291. The title starts at 30 and the mark at 279, which
    // leaves 243 after a gap of 6, or 225 with a badge: its 18 are a gap of 6 and a symbol of 12,
    // as paintHeader() places them.
    static int titleRoom(const QRect& r, bool badge)
    {
        const int x = r.left() + kHeaderIcon + 6;
        const int chevronLeft = r.right() - 12;
        return chevronLeft - 6 - x - (badge ? 18 : 0);
    }
    static QString shownTitle(const PaletteGroup& g, const QFont& base, int room)
    {
        return QFontMetrics(headerFont(base)).elidedText(QString::fromStdString(g.title), Qt::ElideRight, room);
    }

private:
    void paintHeader(QPainter& p, const QRect& r, const PaletteGroup& g, const QStyleOptionViewItem& option,
        const QModelIndex& index) const
    {
        const QColor text = option.palette.color(QPalette::Text);
        const QColor secondary = secondaryTextColor();
        int x = r.left();
        const QRect iconBox(x, r.center().y() - kHeaderIcon / 2, kHeaderIcon, kHeaderIcon);
        // Null until the applications have been scanned, and for groups without an application of
        // their own; the group's symbol then takes the same box.
        const QPixmap icon = view_.headerIcon(g);
        if (!icon.isNull())
            p.drawPixmap(iconBox, icon);
        else
            drawSymbol(p, iconBox, g.symbol, kHeaderIcon, secondary);
        x += kHeaderIcon + 6;

        // The open/closed mark at the right end.
        const bool expanded = view_.isExpanded(g.title);
        const QRect chevron(r.right() - 12, r.center().y() - 6, 12, 12);
        drawSymbol(p, chevron, expanded ? "chevron.down" : "chevron.right", 12, secondary);

        const bool badge = PaletteRules::isCustomised(g, view_.customStore());
        const QFont bold = headerFont(option.font);
        const int room = titleRoom(r, badge);
        const QString title = shownTitle(g, option.font, room);
        p.setFont(bold);
        p.setPen(text);
        const QRect titleBox(x, r.top(), room, r.height());
        p.drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeft, title);
        if (badge) {
            // The badge follows the title as drawn, after any cut, instead of standing at a fixed
            // place. titleRoom() has already set its width aside, so it cannot run into the
            // open/closed mark.
            const int titleWidth = QFontMetrics(bold).horizontalAdvance(title);
            drawSymbol(p, QRect(x + titleWidth + 6, r.center().y() - 6, 12, 12), "pencil.circle.fill", 12, secondary);
        }
        (void)index;
    }

    void paintTool(QPainter& p, const QRect& r, const ToolEntry& e, const QFont& font, const QColor& text,
        const QColor& secondary) const
    {
        drawSymbol(p, QRect(r.left(), r.center().y() - 9, kRowSymbolWidth, 18), e.symbol, 15, secondary);
        int x = r.left() + kRowSymbolWidth + 8;
        // The row is filled from both ends: x stays after the symbol while right moves left as the
        // subtitle and the pencil take their share. With r from 14 to 291 and a subtitle 60 wide,
        // right goes to 223, the pencil brings it to 205, and the title gets 163 from x at 42.
        int right = r.right();
        const QFont caption = scaledFont(font, 0.85);
        if (e.subtitle && !e.subtitle->empty()) {
            const QString sub = QString::fromStdString(*e.subtitle);
            const QFontMetrics metrics(caption);
            // Key symbols come from a fallback font: measure the drawn box, with some slack.
            const int natural = metrics.boundingRect(QRect(0, 0, 10000, r.height()), Qt::AlignLeft, sub).width() + 4;
            // A long subtitle gets at most half the row, so that the title keeps some room. In a
            // row 278 wide one of 200 is held to 139 and cut at its left, which keeps its end
            // readable.
            const int w = std::min(natural, r.width() / 2);
            p.setFont(caption);
            p.setPen(secondary);
            p.drawText(QRect(right - w, r.top(), w, r.height()), Qt::AlignVCenter | Qt::AlignRight,
                natural <= w ? sub : metrics.elidedText(sub, Qt::ElideLeft, w));
            right -= w + 8;
        }
        // Only entries with a tool id carry the pencil; for the others the title may use its 18
        // pixels.
        if (e.toolId) {
            drawSymbol(p, QRect(right - 12, r.center().y() - 6, 12, 12), "pencil", 11, secondary);
            right -= 12 + 6;
        }
        p.setFont(font);
        p.setPen(text);
        const QString title = QFontMetrics(font).elidedText(QString::fromStdString(e.title), Qt::ElideRight, right - x);
        p.drawText(QRect(x, r.top(), right - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, title);
    }

    void paintApp(QPainter& p, const QRect& r, const Palette::AppEntry& app, const QFont& font, const QColor& text,
        const QColor& secondary) const
    {
        const QRect iconBox(r.left(), r.center().y() - 10, 20, 20);
        const QPixmap icon = view_.appIcon(app.icon);
        if (!icon.isNull()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // The icon is fitted into the 20 by 20 box without distortion and then centred: one of
            // 40 by 30 is drawn as 20 by 15. The smooth scaling switched on above ends with
            // paint()'s restore.
            const QSize fitted = icon.size().scaled(iconBox.size(), Qt::KeepAspectRatio);
            QRect box(QPoint(), fitted);
            box.moveCenter(iconBox.center());
            p.drawPixmap(box, icon);
        } else {
            drawSymbol(p, iconBox, "app", 16, secondary);
        }
        const int x = r.left() + 20 + 8;
        p.setFont(font);
        p.setPen(text);
        // One line: a Name may hold an escaped line break.
        QString name = QString::fromStdString(app.name);
        name.replace(QLatin1Char('\n'), QLatin1Char(' '));
        p.drawText(QRect(x, r.top(), r.right() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetrics(font).elidedText(name, Qt::ElideRight, r.right() - x));
    }

    PaletteView& view_;
    PaletteModel& model_;
};

} // namespace

// The list: rows start their own drags, and the pointer shows an open hand over draggable rows.
class PaletteTree : public QTreeView {
public:
    PaletteTree(PaletteView& view, PaletteModel& model) : view_(view), model_(model)
    {
        setModel(&model);
        setHeaderHidden(true);
        // The tree's own arrows and indentation are off because the delegate draws the open/closed
        // marks and insets the rows itself.
        setRootIsDecorated(false);
        setIndentation(0);
        setItemsExpandable(true);
        // A single click already toggles a header through activate(); expanding on a double click
        // as well would toggle it once more.
        setExpandsOnDoubleClick(false);
        setUniformRowHeights(false);
        // A drag starts only from a selected row; the rows draw no selection.
        setSelectionMode(QAbstractItemView::SingleSelection);
        // Clicking a row leaves the keyboard focus where it was, for instance in the search field.
        setFocusPolicy(Qt::NoFocus);
        setFrameShape(QFrame::NoFrame);
        setMouseTracking(true);
        setDragEnabled(true);
        setDragDropMode(QAbstractItemView::DragOnly);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setContextMenuPolicy(Qt::CustomContextMenu);
        setAttribute(Qt::WA_Hover);
        viewport()->setAttribute(Qt::WA_Hover);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
    }

protected:
    void startDrag(Qt::DropActions) override
    {
        // The row that was pressed: the pointer may have left it by the time the drag starts.
        const QModelIndex pressed = currentIndex();
        // Null for a header, the scene row or no row at all; the drag then ends before any state
        // has been touched.
        QMimeData* data = view_.dragData(pressed);
        if (!data)
            return;
        // This must come before exec(), which does not return until the drag is over: drop targets
        // read the dragging state while it runs.
        view_.dragStarted(pressed);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        const QRect rowRect = visualRect(pressed);
        QPixmap picture = viewport()->grab(rowRect);
        drag->setPixmap(picture);
        // The picture is held at the spot where the row was pressed: a press at (60, 100) on a row
        // whose top left is (0, 90) gives (60, 10).
        drag->setHotSpot(pressPoint_ - rowRect.topLeft());
        // Events are handled while exec() runs, and the drag object may be gone when it returns;
        // the guarded pointer turns null in that case.
        QPointer<QDrag> done(drag);
        drag->exec(Qt::CopyAction);
        if (done)
            done->deleteLater(); // one drag object per drag, not one per drag kept for the session
        // Dropped or given up: a later drop (a file from a file manager) must not see this span.
        view_.dragEnded();
        // The drag took every move of the pointer, the one that left this list too: the row it
        // crossed last would stay lit. The next move over the list lights the row under it.
        QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(-1, -1));
        QCoreApplication::sendEvent(viewport(), &leave);
        viewport()->update();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        QTreeView::mouseMoveEvent(event);
        const auto kind = model_.kind(indexAt(event->position().toPoint()));
        const bool grab = indexAt(event->position().toPoint()).isValid()
            && (kind == PaletteView::RowKind::tool || kind == PaletteView::RowKind::app);
        viewport()->setCursor(grab ? Qt::OpenHandCursor : Qt::ArrowCursor);
    }

    void leaveEvent(QEvent* event) override
    {
        viewport()->unsetCursor();
        QTreeView::leaveEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        QTreeView::mousePressEvent(event);
        // startDrag() uses both this point and the current index, so they have to describe the
        // same press. A press on blank space makes the current index invalid, and no earlier row
        // can then be dragged by mistake.
        pressPoint_ = event->position().toPoint();
        setCurrentIndex(indexAt(pressPoint_));
    }

private:
    QPoint pressPoint_;
    PaletteView& view_;
    PaletteModel& model_;
};

PaletteView::PaletteView(SettingsModel& model, ToolboxCustom& custom, const Applications& applications,
    const ShortcutCatalog& catalog, ActionEditorServices services, QWidget* parent)
    : QWidget(parent), model_(model), custom_(custom), applications_(applications), catalog_(catalog),
      services_(std::move(services))
{
    // Filled before the rebuild() at the end of this constructor, which is what first applies it
    // to the tree.
    for (const auto& title : PaletteRules::initiallyOpen())
        open_.insert(title);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    search_ = new QLineEdit;
    search_->setPlaceholderText(kPlaceholder);
    search_->setAccessibleName(kPlaceholder);
    search_->setClearButtonEnabled(true);
    auto* searchBox = new QVBoxLayout;
    searchBox->setContentsMargins(8, 8, 8, 8);
    searchBox->addWidget(search_);
    stack->addLayout(searchBox);

    hint_ = new QLabel(kHint);
    hint_->setTextFormat(Qt::PlainText);
    hint_->setWordWrap(true);
    hint_->setFont(scaledFont(font(), 0.8));
    QPalette hintPalette = hint_->palette();
    hintPalette.setColor(QPalette::WindowText, secondaryTextColor());
    hint_->setPalette(hintPalette);
    hint_->setContentsMargins(8, 0, 8, 4);
    stack->addWidget(hint_);

    rows_ = new PaletteModel(*this);
    rows_->setParent(this);
    tree_ = new PaletteTree(*this, *rows_);
    tree_->setItemDelegate(new PaletteDelegate(*this, *rows_, tree_));
    stack->addWidget(tree_, 1);

    // Typing changes only which rows pass the filter, so the groups themselves are not gathered
    // again.
    connect(search_, &QLineEdit::textChanged, this, [this] { refilter(); });
    // These two signals come for clicks and for the view's own setExpanded() calls alike;
    // applyingExpansion_ tells them apart.
    connect(tree_, &QTreeView::expanded, this, [this](const QModelIndex& i) { expansionChanged(i, true); });
    connect(tree_, &QTreeView::collapsed, this, [this](const QModelIndex& i) { expansionChanged(i, false); });
    connect(tree_, &QTreeView::clicked, this, &PaletteView::activate);
    connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // contextMenu() hands over a menu that is also a child of this view. Deleting it here
        // after exec() keeps used menus from piling up until the view goes; Qt takes a deleted
        // child off its parent's list.
        std::unique_ptr<QMenu> menu(contextMenu(tree_->indexAt(pos)));
        if (menu)
            menu->exec(tree_->viewport()->mapToGlobal(pos));
    });
    connect(&custom_, &ToolboxCustom::changed, this, &PaletteView::rebuild);

    rebuild();
}

PaletteView::~PaletteView() = default;

QTreeView* PaletteView::list() const
{
    return tree_;
}

void PaletteView::setScenes(std::vector<std::string> scenes)
{
    if (scenes == scenes_)
        return;
    scenes_ = std::move(scenes);
    rebuild();
}

bool PaletteView::isSearching() const
{
    return PaletteRules::isSearching(search_->text());
}

void PaletteView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Scanned when first shown, and again at a later showing while nothing was found.
    if (apps_.empty())
        scanApps();
}

void PaletteView::scanApps()
{
    const auto installed = applications_.installed();
    // The icon names are replaced before rebuild(), since repainted headers look their icons up
    // here.
    iconById_.clear();
    for (const auto& app : installed)
        iconById_.emplace(app.id, app.icon);
    apps_ = Palette::installedApps(installed);
    rebuild();
}

void PaletteView::rebuild()
{
    // A row deleted or a tool saved keeps the list where the user was looking.
    const int scrolled = tree_->verticalScrollBar()->value();
    // From here until refilter() resets the model, its rows are positions in the groups that were
    // just replaced. Nothing may query the model in between.
    groups_ = PaletteRules::groups(scenes_, custom_, catalog_, apps_);
    refilter();
    if (scrolled > 0) {
        tree_->doItemsLayout(); // the range the old position needs
        // The scroll bar limits the value to its range, so a list that has become shorter ends up
        // at its bottom.
        tree_->verticalScrollBar()->setValue(scrolled);
    }
}

void PaletteView::refilter()
{
    // The reset leaves every group closed, hence the order: rows first, expansion second.
    rows_->reset(PaletteRules::filter(groups_, search_->text()));
    applyExpansion();
}

void PaletteView::applyExpansion()
{
    // setExpanded() emits its signals at once. Without this flag a search, which opens every shown
    // group, would record them all in open_, and clearing the search field would leave them all
    // open.
    applyingExpansion_ = true;
    const bool searching = isSearching();
    for (int row = 0; row < rows_->rowCount(); ++row) {
        const QModelIndex header = rows_->index(row, 0);
        tree_->setExpanded(header, searching || open_.count(rows_->group(header)->title));
    }
    applyingExpansion_ = false;
}

void PaletteView::expansionChanged(const QModelIndex& index, bool expanded)
{
    if (applyingExpansion_)
        return;
    const PaletteGroup* g = rows_->group(index);
    if (!g)
        return;
    // A click during a search can only close a group, since all are open: its title leaves open_
    // and applyExpansion() opens it again on screen. Once the search is cleared the group shows as
    // closed.
    if (expanded)
        open_.insert(g->title);
    else
        open_.erase(g->title);
    // While searching every shown group stays open; the click counts once the search is cleared.
    if (isSearching() || expanded)
        applyExpansion();
}

std::vector<std::string> PaletteView::shownGroups() const
{
    std::vector<std::string> out;
    for (const auto& s : rows_->shown())
        out.push_back(groups_[s.group].title);
    return out;
}

// Looks only among the groups that pass the current search, so a group that exists but is filtered
// out gives an invalid index too.
QModelIndex PaletteView::groupIndex(const std::string& title) const
{
    for (int row = 0; row < rows_->rowCount(); ++row) {
        const QModelIndex header = rows_->index(row, 0);
        if (rows_->group(header)->title == title)
            return header;
    }
    return {};
}

QModelIndex PaletteView::entryIndex(const std::string& id) const
{
    for (int row = 0; row < rows_->rowCount(); ++row) {
        const QModelIndex header = rows_->index(row, 0);
        // Children are found through the model, so a collapsed group is searched as well. entry()
        // is null for application and scene rows, which the loop therefore passes over.
        for (int child = 0; child < rows_->rowCount(header); ++child) {
            const QModelIndex i = rows_->index(child, 0, header);
            if (const ToolEntry* e = rows_->entry(i); e && e->id == id)
                return i;
        }
    }
    return {};
}

QModelIndex PaletteView::appIndex(const QUrl& url) const
{
    for (int row = 0; row < rows_->rowCount(); ++row) {
        const QModelIndex header = rows_->index(row, 0);
        for (int child = 0; child < rows_->rowCount(header); ++child) {
            const QModelIndex i = rows_->index(child, 0, header);
            if (const Palette::AppEntry* a = rows_->app(i); a && a->url == url)
                return i;
        }
    }
    return {};
}

QModelIndex PaletteView::makeSceneIndex(const std::string& title) const
{
    const QModelIndex header = groupIndex(title);
    if (!header.isValid())
        return {};
    // A group without rows gives an invalid index here; kind() calls that a header, so the result
    // is still an invalid index.
    const QModelIndex first = rows_->index(0, 0, header);
    return rows_->kind(first) == RowKind::makeScene ? first : QModelIndex();
}

bool PaletteView::isExpanded(const std::string& title) const
{
    const QModelIndex header = groupIndex(title);
    return header.isValid() && tree_->isExpanded(header);
}

PaletteView::RowKind PaletteView::kindOf(const QModelIndex& index) const
{
    return rows_->kind(index);
}

const ToolEntry* PaletteView::entryAt(const QModelIndex& index) const
{
    return rows_->entry(index);
}

const PaletteGroup* PaletteView::groupAt(const QModelIndex& index) const
{
    return rows_->group(index);
}

void PaletteView::activate(const QModelIndex& index)
{
    const PaletteGroup* g = rows_->group(index);
    if (!g)
        return;
    switch (rows_->kind(index)) {
    case RowKind::header:
        // Only the tree is told. Its signal brings expansionChanged() to update open_, so clicks
        // and other ways of expanding share one path.
        tree_->setExpanded(index, !tree_->isExpanded(index));
        break;
    case RowKind::tool:
        openEditor(*rows_->entry(index), g->sectionKey.value_or(std::string()));
        break;
    case RowKind::makeScene:
        model_.addProfile(ShortcutCatalog::makeProfile(*g->library, kSceneShortcutCount));
        break;
    // An application is there to be dragged; clicking it does nothing.
    case RowKind::app:
        break;
    }
}

// The caller has to delete the menu. It is null for blank space, applications and the scene row,
// which have no commands.
QMenu* PaletteView::contextMenu(const QModelIndex& index)
{
    const PaletteGroup* g = rows_->group(index);
    if (!g)
        return nullptr;
    const auto kind = rows_->kind(index);
    if (kind == RowKind::header) {
        auto* menu = new QMenu(this);
        if (!g->sectionKey)
            return menu; // the applications: nothing to reset
        QAction* reset = menu->addAction(QString::fromStdString(PaletteRules::kResetCommand));
        reset->setEnabled(PaletteRules::isCustomised(*g, custom_));
        const PaletteGroup group = *g; // the store's change rebuilds the groups
        connect(reset, &QAction::triggered, this,
                [this, group] { reportNotStored(PaletteRules::resetGroup(group, custom_)); });
        return menu;
    }
    if (kind != RowKind::tool)
        return nullptr;
    auto* menu = new QMenu(this);
    // Copied for the same reason as the group above: the commands run later, and a pointer into
    // groups_ would not survive a rebuild. Both lambdas keep copies of their own.
    const ToolEntry entry = *rows_->entry(index);
    const std::string section = g->sectionKey.value_or(std::string());
    connect(menu->addAction(QStringLiteral("カスタマイズ…")), &QAction::triggered, this,
        [this, entry, section] { openEditor(entry, section); });
    connect(menu->addAction(QStringLiteral("削除")), &QAction::triggered, this,
        [this, entry] {
            // An entry with neither id has nothing in the store to remove, so a false result for
            // it is not reported as a failure to save.
            const bool nothingToDelete = !entry.toolId && !entry.builtInId;
            reportNotStored(PaletteRules::deleteEntry(entry, custom_) || nothingToDelete);
        });
    return menu;
}

void PaletteView::openEditor(const ToolEntry& entry, const std::string& section)
{
    if (sheet_)
        return; // one sheet at a time
    // An own copy, because the sheet stays open while the list may be rebuilt under it. It is set
    // before editingChanged() is emitted, so that listeners already find the new target.
    editing_ = ToolEditTarget{entry, section};
    auto* sheet = new ToolEditorSheet(*editing_, toolDestinations(catalog_), scenes_,
        PaletteRules::initialControl(entry, scenes_, catalog_, custom_), custom_, services_, this);
    sheet_ = sheet;
    connect(sheet, &ToolEditorSheet::notStored, this, [this] { reportNotStored(false); });
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        editing_.reset();
        // The sheet is still emitting finished() at this point, so it may not be deleted directly;
        // deleteLater() waits for the event loop.
        sheet->deleteLater();
        emit editingChanged();
    });
    emit editingChanged();
    // open() returns at once, unlike exec(), so what follows the editing belongs in the finished
    // handler above.
    sheet->open();
}

// Takes the outcome of a store operation as it is: true does nothing, so callers can pass results
// straight in. A failure shows in the settings window's notice and also in the receiver's
// activity.
void PaletteView::reportNotStored(bool stored)
{
    if (stored)
        return;
    model_.showNotice(PaletteRules::kToolsNotStored);
    model_.receiver().logActivity(PaletteRules::kToolsNotStored);
}

// The payload carries the tool's id or the application's URL rather than a row, so it does not
// depend on the list staying as it is during the drag. The caller takes ownership; startDrag()
// passes it on to QDrag.
QMimeData* PaletteView::dragData(const QModelIndex& index) const
{
    if (const ToolEntry* e = rows_->entry(index))
        return DragPayload::palette(e->id).toMimeData();
    if (const Palette::AppEntry* a = rows_->app(index))
        return DragPayload::app(a->url).toMimeData();
    return nullptr;
}

void PaletteView::dragStarted(const QModelIndex& index)
{
    // Only tools are announced, as "palette:" and their id. For an application the state is
    // cleared instead, so that no earlier tool seems to be in the air.
    if (const ToolEntry* e = rows_->entry(index))
        model_.setDragging("palette:" + e->id);
    else
        model_.setDragging(std::nullopt);
}

void PaletteView::dragEnded()
{
    model_.setDragging(std::nullopt);
}

QPixmap PaletteView::appIcon(const std::string& icon)
{
    if (icon.empty())
        return {};
    auto it = icons_.find(icon);
    if (it == icons_.end()) {
        QPixmap pixmap;
        const auto png = applications_.iconPNG(icon, kIconPixels);
        if (!png.empty())
            pixmap.loadFromData(png.data(), uint(png.size()), "PNG");
        // An icon that could not be loaded is remembered as a null pixmap, so repainting does not
        // ask for it again each time. Callers draw a symbol in its place.
        it = icons_.emplace(icon, pixmap).first;
    }
    return it->second;
}

QPixmap PaletteView::headerIcon(const PaletteGroup& group)
{
    if (!group.bundleId)
        return {};
    // The group names an application by id, and the map filled by scanApps() turns that into an
    // icon name. An application that is not installed, or not scanned yet, gives a null pixmap.
    auto it = iconById_.find(*group.bundleId);
    return it == iconById_.end() ? QPixmap() : appIcon(it->second);
}

} // namespace corvane
