#include "gui/common/DarkAppearance.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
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
            if (widget->isWindow() && widget != &window_ && opensFromWindow(*widget)) {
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
    // A submenu's parent is its menu, itself a window: the chain of parents is followed up.
    bool opensFromWindow(const QWidget& widget) const
    {
        for (const QWidget* p = widget.parentWidget(); p != nullptr; p = p->parentWidget())
            if (p == &window_)
                return true;
        return false;
    }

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
}

} // namespace corvane
