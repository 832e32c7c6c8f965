// The Qt adapter of the controls unit and the capture and mouse state it shares with the
// controls: private to the GUI units of this layer.
#pragma once

#include "platform/vcl/Controls.h"

#include <QObject>
#include <QPointer>

#include <unordered_map>

class QContextMenuEvent;
class QKeyEvent;
class QMouseEvent;
class QStyle;
class QWheelEvent;

namespace vcl {

// Turns the Qt events of our widgets into the class library's messages. A message whose
// default handling belongs to the widget itself (Qt's edit) is handed back to the widget
// as a copy of the event while the adapter stands aside.
class TWidgetAdapter : public QObject {
public:
    static TWidgetAdapter& Instance();

    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // The default handling of a message that came from the event being handled.
    static void DeliverNative(TWinControl* Control, TMessage& Message);
    // Sends the event to the widget without the adapter seeing it.
    static bool SendBypassed(QWidget* Widget, QEvent* Event);
    static void UpdateMouseControl(bool Outside);

private:
    bool Handle(TWinControl* Control, QWidget* Widget, QEvent* Event);
    void Paint(TWinControl* Control, QWidget* Widget);
    void PaintFrame(TWinControl* Control, QWidget* Widget);
    void Mouse(TWinControl* Control, QWidget* Widget, QMouseEvent* Event);
    void Wheel(TWinControl* Control, QWheelEvent* Event);
    void KeyPress(TWinControl* Control, QWidget* Widget, QKeyEvent* Event);
    void KeyRelease(TWinControl* Control, QWidget* Widget, QKeyEvent* Event);
    void ContextMenu(TWinControl* Control, QContextMenuEvent* Event);
    void TopLevel(TWinControl* Control, QWidget* Widget, QEvent* Event);
};

// The controls' widgets, the mouse capture (the windowed control that holds it and, inside
// it, the graphic control the mouse messages go to), the control under the mouse as last
// told by CM_MOUSEENTER and the widget a mouse button went down on (Qt sends it the mouse
// until release).
struct TAdapterState {
    std::unordered_map<const QWidget*, TWinControl*> WidgetControls;
    TWinControl* CaptureWindowed = nullptr;
    TControl* CaptureControl = nullptr;
    TControl* MouseControl = nullptr;
    QPointer<QWidget> PressedWidget;
};
TAdapterState& AdapterState();

// The one Qt style of the widgets that paint themselves (the edit), whatever the desktop's
// Qt style: they take the look's colours and the class library's frames on a plain face.
QStyle* QtControlStyle();

// The Qt cursor of a class-library cursor.
Qt::CursorShape QtCursorShape(TCursor Cursor);

} // namespace vcl
