// The screen as a copy source: what a screen DC shows is this program's own visible
// top-level windows at their places on a black screen of the primary screen's size. Other
// programs' windows are never part of it.
#include "platform/win/GdiDC.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace win {

namespace {

// Windows above others come later: the active window, then a modal one, then popups and
// tool tips.
int layerOf(const QWidget* window) {
    const Qt::WindowType type = window->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip)
        return 3;
    if (window == QApplication::activeModalWidget())
        return 2;
    if (window == QApplication::activeWindow())
        return 1;
    return 0;
}

} // namespace

QImage screenPicture() {
    QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    if (!screen)
        return QImage();
    const QRect area = screen->geometry();
    QImage picture(area.size(), QImage::Format_RGB32);
    picture.fill(Qt::black);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return picture;
    std::vector<QWidget*> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && !window->isMinimized() && window->windowType() != Qt::Desktop)
            windows.push_back(window);
    std::stable_sort(windows.begin(), windows.end(),
                     [](const QWidget* a, const QWidget* b) { return layerOf(a) < layerOf(b); });
    QPainter painter(&picture);
    for (QWidget* window : windows) {
        const QRect place = window->geometry().translated(-area.topLeft());
        if (place.intersects(picture.rect()))
            painter.drawPixmap(place, window->grab());
    }
    return picture;
}

} // namespace win
