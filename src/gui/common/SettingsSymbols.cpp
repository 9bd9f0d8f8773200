/*
 * Renders a named symbol into a transparent pixmap through drawSymbol, and pairs two such pixmaps,
 * one per colour, into an icon for enabled and disabled buttons.
 */
#include "gui/common/SettingsSymbols.h"

#include "gui/common/Symbols.h"

#include <QGuiApplication>
#include <QPainter>

namespace corvane {

QPixmap settingsSymbol(std::string_view name, int size, const QColor& color)
{
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // Allocated in device pixels but painted in logical ones: size 20 at a ratio of 2 gives 40 by
    // 40 pixels, still drawn as a 20 by 20 box.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    drawSymbol(p, QRectF(0, 0, size, size), name, size, color);
    return pixmap;
}

QIcon settingsSymbolIcon(std::string_view name, int size, const QColor& color, const QColor& disabledColor)
{
    QIcon icon;
    icon.addPixmap(settingsSymbol(name, size, color), QIcon::Normal);
    icon.addPixmap(settingsSymbol(name, size, disabledColor), QIcon::Disabled);
    return icon;
}

} // namespace corvane
