#include "gui/common/DarkAppearance.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace corvane {

QColor accentColor()
{
    return QColor(0x3D, 0x8E, 0xF0);
}

QColor secondaryTextColor()
{
    return QColor(0x9A, 0x9A, 0xA0);
}

QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x26, 0x26, 0x28);
    const QColor base(0x1E, 0x1E, 0x20);
    const QColor alternate(0x2C, 0x2C, 0x2E);
    const QColor button(0x3A, 0x3A, 0x3C);
    const QColor text(0xEC, 0xEC, 0xEE);
    const QColor disabledText(0x6E, 0x6E, 0x73);

    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, alternate);
    p.setColor(QPalette::ToolTipBase, QColor(0x3A, 0x3A, 0x3C));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, secondaryTextColor());
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(0xFF, 0x45, 0x3A));
    p.setColor(QPalette::Light, QColor(0x4A, 0x4A, 0x4D));
    p.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x43));
    p.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x33));
    p.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1A));
    p.setColor(QPalette::Shadow, QColor(0x0A, 0x0A, 0x0A));
    p.setColor(QPalette::Highlight, accentColor());
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, accentColor().lighter(120));
    p.setColor(QPalette::LinkVisited, accentColor().lighter(110));

    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(0x30, 0x30, 0x32));
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x55));
    p.setColor(QPalette::Inactive, QPalette::Highlight, accentColor().darker(130));
    return p;
}

QColor sidebarColor()
{
    return QColor(0x2A, 0x2A, 0x2D);
}

QColor canvasColor()
{
    return QColor(0x1E, 0x1E, 0x20);
}

QColor panelColor()
{
    return QColor(0x26, 0x26, 0x28);
}

QColor separatorColor()
{
    return QColor(0x3A, 0x3A, 0x3C);
}

void fillBackground(QWidget& widget, const QColor& color)
{
    QPalette p = widget.palette();
    p.setColor(QPalette::Window, color);
    widget.setPalette(p);
    widget.setAutoFillBackground(true);
}

QWidget* makeDivider(Qt::Orientation orientation)
{
    auto* line = new QWidget;
    fillBackground(*line, separatorColor());
    if (orientation == Qt::Horizontal) {
        line->setFixedHeight(1);
        line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        line->setFixedWidth(1);
        line->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    return line;
}

namespace {

// Whether the widget lies in `window` or in a window opened from it. A submenu's parent is its
// menu, itself a window: the chain of parents is followed up.
bool opensFrom(const QWidget& widget, const QWidget& window)
{
    for (const QWidget* p = &widget; p != nullptr; p = p->parentWidget())
        if (p == &window)
            return true;
    return false;
}

// Gives every window opened from the dark window (dialogs, sheets, message boxes) the dark
// palette as it is first shown; a palette does not reach another top-level window by itself.
class DarkChildWindows : public QObject {
public:
    explicit DarkChildWindows(QWidget& window) : QObject(&window), window_(window)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Also at Show: a pop-up list made while its box was not yet in the window was polished
        // before it belonged here.
        if ((event->type() == QEvent::Polish || event->type() == QEvent::Show) && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget != &window_ && widget->parentWidget() != nullptr &&
                opensFrom(*widget->parentWidget(), window_)) {
                if (widget->palette() != window_.palette())
                    widget->setPalette(window_.palette());
                // A box's list draws its rows as menu items, in the menus' palette for every
                // colour its own palette does not set itself.
                if (qobject_cast<QComboBox*>(widget->parentWidget()) != nullptr)
                    for (auto* list : widget->findChildren<QAbstractItemView*>())
                        if (!list->testAttribute(Qt::WA_SetPalette))
                            list->setPalette(window_.palette());
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& window_;
};

// A closed picker, a slider or a stepper changes only when the user means it: the wheel passes
// over it to the scrolling area around it (the style lets boxes take the wheel, and a panel
// scrolled under a resting pointer would otherwise change values on its way).
class WheelPastValues : public QObject {
public:
    explicit WheelPastValues(QWidget& window) : QObject(&window), window_(window)
    {
        qApp->installEventFilter(this);
    }

    static bool takesWheel(const QObject* object)
    {
        if (qobject_cast<const QScrollBar*>(object) != nullptr)
            return false;
        return qobject_cast<const QComboBox*>(object) != nullptr ||
               qobject_cast<const QAbstractSpinBox*>(object) != nullptr ||
               qobject_cast<const QAbstractSlider*>(object) != nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel || !takesWheel(watched))
            return QObject::eventFilter(watched, event);
        auto* widget = static_cast<QWidget*>(watched);
        if (!opensFrom(*widget, window_))
            return QObject::eventFilter(watched, event);
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Handed to the scrolling area itself: Qt passes a wheel turn that nobody took on to the
        // parents only when it came from the window system.
        QAbstractScrollArea* area = nullptr;
        for (QWidget* p = widget->parentWidget(); p != nullptr && area == nullptr; p = p->parentWidget())
            area = qobject_cast<QAbstractScrollArea*>(p);
        if (area != nullptr) {
            QWidget* viewport = area->viewport();
            const QPointF at = viewport->mapFromGlobal(wheel->globalPosition());
            QWheelEvent passed(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                               wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                               wheel->source(), wheel->pointingDevice());
            QCoreApplication::sendEvent(viewport, &passed);
        }
        wheel->accept();
        return true;
    }

private:
    QWidget& window_;
};

} // namespace

void applyDarkAppearance(QWidget& window)
{
    // A widget's own style would not reach the dialogs it opens; the whole program draws
    // with Fusion, which is also what Qt picks on a desktop without a theme of its own.
    if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0) {
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(fusion);
    }
    window.setPalette(darkPalette());
    new DarkChildWindows(window);
    new WheelPastValues(window);
}

} // namespace corvane
