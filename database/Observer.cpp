/*
 * Stores handlers as owned list entries and passes events on to them.
 */
#include "database/Observer.h"

TDVObserverEvent* TDVObserver::AddHandler(TDVObserverNotify Handler) {
    auto* event = new TDVObserverEvent(std::move(Handler));
    AddOwned(event);
    return event;
}

void TDVObserver::Notify(vcl::TObject* Sender, int32_t Code) {
    // Counting down means that a handler added during the round waits for the next one.
    for (int32_t i = Count() - 1; i >= 0; --i) {
        auto* event = static_cast<TDVObserverEvent*>(Items(i));
        if (event->Handler())
            event->Handler()(this, Sender, Code, 0, 0);
    }
}
