#include "controls/kxVclUtils.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

using namespace vcl;

namespace {

std::atomic<int32_t> WaitLevel{0};
TCursor SavedCursor = crDefault;

bool OnUserInterfaceThread() {
    return QCoreApplication::instance() == nullptr || QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Runs the cursor change on the user-interface thread: at once there, queued otherwise.
template <class F> void OnUserInterface(F&& Change) {
    if (OnUserInterfaceThread())
        Change();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<F>(Change), Qt::QueuedConnection);
}

} // namespace

void StartWait(TCursor Cursor) {
    if (WaitLevel.fetch_add(1) == 0)
        OnUserInterface([Cursor] {
            if (Screen == nullptr)
                return;
            SavedCursor = Screen->Cursor();
            Screen->SetCursor(Cursor);
        });
}

bool StopWait() {
    int32_t level = WaitLevel.load();
    while (level > 0 && !WaitLevel.compare_exchange_weak(level, level - 1)) {
    }
    if (level <= 0)
        return true;
    if (level == 1) {
        OnUserInterface([] {
            if (Screen != nullptr)
                Screen->SetCursor(SavedCursor);
        });
        return true;
    }
    return false;
}

void RecenterForm(TCustomForm* Form, int32_t MonitorIndex) {
    if (Form == nullptr || Screen == nullptr)
        return;
    TMonitor* monitor = nullptr;
    // An index beyond the monitors chooses as 0 does.
    if (MonitorIndex > 0 && MonitorIndex < Screen->MonitorCount()) {
        monitor = Screen->Monitors(MonitorIndex);
    } else {
        TCustomForm* main = Application != nullptr ? Application->MainForm() : nullptr;
        switch (Form->DefaultMonitor()) {
        case dmDesktop: {
            const TRect desktop = Screen->DesktopRect();
            Form->SetBounds((desktop.Width() - Form->Width()) / 2, (desktop.Height() - Form->Height()) / 2,
                            Form->Width(), Form->Height());
            return;
        }
        case dmPrimary:
            monitor = Screen->PrimaryMonitor();
            break;
        case dmMainForm:
            monitor = main != nullptr ? main->Monitor() : nullptr;
            break;
        case dmActiveForm:
            if (Screen->ActiveCustomForm() != nullptr)
                monitor = Screen->ActiveCustomForm()->Monitor();
            else if (main != nullptr)
                monitor = main->Monitor();
            break;
        }
    }
    int32_t left = 0, top = 0;
    if (monitor != nullptr) {
        left = monitor->Left() + monitor->Width() / 2 - Form->Width() / 2;
        top = monitor->Top() + monitor->Height() / 2 - Form->Height() / 2;
    } else {
        left = Screen->Width() / 2 - Form->Width() / 2;
        top = Screen->Height() / 2 - Form->Height() / 2;
    }
    Form->SetBounds(left, top, Form->Width(), Form->Height());
}
