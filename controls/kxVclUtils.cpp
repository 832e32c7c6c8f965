/*
 * Keeps a count of open waits that makes the screen cursor follow, and centres and raises forms.
 * StartWait and StopWait change an atomic counter from any thread, and only a step from 0 to 1 or
 * from 1 to 0 goes on to SyncWaitCursor, directly on the main thread or queued to it. The saved
 * cursor and the shown flag are plain variables because only SyncWaitCursor touches them. The form
 * helpers keep no state of their own.
 */
#include "controls/kxVclUtils.h"

#include "Runtime/kxSysUtils.h"
#include "platform/win/Shell.h"
#include "platform/win/User.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>

using namespace vcl;

namespace {

// Does not fall below zero: StopWait lowers it only from a positive value.
std::atomic<int32_t> gWaitLevel{0};
// The cursor the first open level asked for.
std::atomic<TCursor> gWaitCursor{crHourGlass};
// User-interface thread only: whether the wait cursor is shown and what it replaced.
bool gWaitShown = false;
TCursor gSavedCursor = crDefault;

// Makes the screen cursor follow the level. Runs on the user-interface thread only, and
// reads the level when it runs, so a change handed over from another thread that a later
// one has overtaken does nothing.
void SyncWaitCursor() {
    if (!Screen)
        return;
    // If a worker opens and closes a level before its queued calls run, the level read here is 0
    // and nothing is shown, so neither branch applies.
    bool open = gWaitLevel.load() > 0;
    if (open && !gWaitShown) {
        gSavedCursor = Screen->Cursor();
        Screen->SetCursor(gWaitCursor.load());
        gWaitShown = true;
    } else if (!open && gWaitShown) {
        gWaitShown = false;
        Screen->SetCursor(gSavedCursor);
    }
}

void WaitLevelChanged() {
    if (InMainThread()) {
        SyncWaitCursor();
        return;
    }
    // Without an application object there is nothing to queue the call on; the count still stands,
    // only the cursor stays as it is.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &SyncWaitCursor, Qt::QueuedConnection);
}

// A null result tells RecenterForm to centre on the screen's own width and height.
TMonitor* DefaultMonitorOf(TCustomForm* Form) {
    switch (Form->DefaultMonitor()) {
    case dmPrimary:
        return Screen->PrimaryMonitor();
    case dmMainForm:
        return Application && Application->MainForm() ? Application->MainForm()->Monitor() : nullptr;
    case dmActiveForm:
        if (TCustomForm* active = Screen->ActiveCustomForm())
            return active->Monitor();
        return Application && Application->MainForm() ? Application->MainForm()->Monitor() : nullptr;
    case dmDesktop:
        break;
    }
    return nullptr;
}

} // namespace

void StartWait(TCursor Cursor) {
    if (gWaitLevel.fetch_add(1) == 0) {
        gWaitCursor.store(Cursor);
        WaitLevelChanged();
    }
}

bool StopWait() {
    int32_t level = gWaitLevel.load();
    // A failed exchange reloads level, so the test for a positive value is repeated on the fresh
    // count; a plain decrement could reach -1. After success level still holds the count before
    // the decrement, so 1 means that this call closed the last wait.
    while (level > 0 && !gWaitLevel.compare_exchange_weak(level, level - 1)) {
    }
    if (level <= 0)
        return true;
    if (level == 1)
        WaitLevelChanged();
    return level == 1;
}

int32_t WaitLevel() {
    return gWaitLevel.load();
}

void RecenterForm(TCustomForm* Form, int32_t MonitorIndex) {
    if (!Form || !Screen)
        return;
    int32_t width = Form->Width(), height = Form->Height();
    TMonitor* monitor = nullptr;
    // Index 0 is the default argument and means no explicit choice, so the first monitor cannot be
    // asked for by index.
    if (MonitorIndex > 0 && MonitorIndex < Screen->MonitorCount()) {
        monitor = Screen->Monitors(MonitorIndex);
    } else if (Form->DefaultMonitor() == dmDesktop) {
        Form->SetBounds((Screen->DesktopWidth() - width) / 2, (Screen->DesktopHeight() - height) / 2, width, height);
        return;
    } else {
        monitor = DefaultMonitorOf(Form);
    }
    // The monitor's origin is added because bounds are desktop coordinates: Left 1920, width 1280
    // and a form 400 wide give 1920 + 640 - 200 = 2360.
    if (monitor)
        Form->SetBounds(monitor->Left() + monitor->Width() / 2 - width / 2,
                        monitor->Top() + monitor->Height() / 2 - height / 2, width, height);
    else
        Form->SetBounds(Screen->Width() / 2 - width / 2, Screen->Height() / 2 - height / 2, width, height);
}

bool BringFormToFront(vcl::TCustomForm* Form) {
    try {
        const win::HWND h = Form->Handle();
        // SW_SHOW would leave a minimised window minimised, hence the separate restore.
        win::ShowWindow(h, win::IsIconic(h) ? win::SW_RESTORE : win::SW_SHOW);
        Form->BringToFront();
        return true;
    } catch (...) {
        return false;
    }
}

void ShowApplication(bool BringMainForm) {
    if (!vcl::Application)
        return;
    try {
        win::SetForegroundWindow(vcl::Application->Handle());
        if (vcl::TCustomForm* main = vcl::Application->MainForm()) {
            if (BringMainForm)
                BringFormToFront(main);
            win::SetForegroundWindow(main->Handle());
        }
    } catch (...) {
        // the foreground is the desktop's to give: nothing to undo here
    }
}
