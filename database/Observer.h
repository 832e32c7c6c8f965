// The listeners of a business object: handlers told of the object's events, the last
// registered first.
#pragma once

#include "database/DVSoft.h"

#include <functional>

class TDVObserver;

// A handler: (the observer, the sender, the event code, two further values, 0 here).
using TDVObserverNotify =
    std::function<void(TDVObserver* Observer, vcl::TObject* Sender, int32_t Code, intptr_t Param1, intptr_t Param2)>;

class TDVObserverEvent : public TDVItem {
public:
    explicit TDVObserverEvent(TDVObserverNotify Handler) : FHandler(std::move(Handler)) {}
    const TDVObserverNotify& Handler() const { return FHandler; }

private:
    TDVObserverNotify FHandler;
};

class TDVObserver : public TDVItemList {
public:
    explicit TDVObserver(vcl::TObject* Owner) : FOwner(Owner) {}
    vcl::TObject* Owner() const { return FOwner; }

    // Registers a handler (the list owns its event).
    TDVObserverEvent* AddHandler(TDVObserverNotify Handler);
    // Calls every handler, from the last registered to the first.
    void Notify(vcl::TObject* Sender, int32_t Code);

private:
    vcl::TObject* FOwner;
};
