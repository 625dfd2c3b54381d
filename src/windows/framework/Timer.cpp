/*
 * Runs a system timer that follows the component's fields. The setters store a value and call
 * Update, which kills the current timer and sets a new one if every condition holds. SetProperty
 * only stores, and Loaded makes the Update call for it.
 */
#include "Timer.h"

#include "Forms.h"

using tessellon::TFormProperty;

static const TRegisterComponentClass<TTimer> registerTimer("TTimer");

// ---------------------------------------------------------------------------
// Timer

TTimer::~TTimer() {
  // The timer id is this object's address, so neither the system timer nor the form's list may
  // keep it past this point.
  if (FRunning) KillTimer(FWindow, reinterpret_cast<UINT_PTR>(this));
  if (TForm* form = FormOf()) std::erase(form->FTimers, this);
}

TForm* TTimer::FormOf() const { return dynamic_cast<TForm*>(Owner()); }

void TTimer::SetEnabled(bool enabled) {
  FEnabled = enabled;
  Update();
}

void TTimer::SetInterval(UINT interval) {
  FInterval = interval;
  Update();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
  FOnTimer = std::move(handler);
  Update();
}

// The kill must use the stored FWindow, before it is replaced. Each call restarts the interval,
// even if only the handler changed. Without a form window nothing is set until a later call.
void TTimer::Update() {
  const auto id = reinterpret_cast<UINT_PTR>(this);
  if (FRunning) KillTimer(FWindow, id);
  FRunning = false;
  TForm* form = FormOf();
  if (!form || !form->HandleAllocated() || !FEnabled || FInterval == 0 || !FOnTimer) return;
  FWindow = form->Handle();
  if (!SetTimer(FWindow, id, FInterval, nullptr)) throw EComponentError("Not enough timers available");
  FRunning = true;
}

void TTimer::Tick() {
  if (FOnTimer) FOnTimer(this);
}

bool TTimer::SetProperty(const TFormProperty& property, TFormReader& reader) {
  if (property.Name == "Enabled") {
    FEnabled = TFormReader::Boolean(property);
  } else if (property.Name == "Interval") {
    const std::int32_t interval = TFormReader::Integer(property);
    // Tested before the cast, which would turn -1 into 4294967295. Zero is accepted and keeps the
    // timer off.
    if (interval < 0) TFormReader::Fail(property, "Interval may not be negative");
    FInterval = static_cast<UINT>(interval);
  } else if (property.Name == "OnTimer") {
    FOnTimer = reader.Event<TNotifyEvent>(property);
  } else {
    return TComponent::SetProperty(property, reader);
  }
  return true;
}
