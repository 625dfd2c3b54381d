#pragma once
// Components: the base of everything a form description makes, their owner
// tree (an owner destroys its components, newest first), the registry of
// component classes by name, and the event types that handlers are bound as.
#include <windows.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "FormDescription.h"

class TObject {
 public:
  virtual ~TObject() = default;
};

// Errors of the framework: a description that names what does not exist, a
// property value of the wrong kind, a failed window creation.
class EComponentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// Events

using TShiftState = unsigned;
inline constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32;

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
using TAnyEvent = std::variant<TNotifyEvent, TKeyEvent, TMouseMoveEvent, TCloseQueryEvent>;

// ---------------------------------------------------------------------------
// Components

class TFormReader;

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner) : FOwner(owner) {}
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  std::string Name;
  TComponent* Owner() const { return FOwner; }
  TComponent* FindComponent(std::string_view name) const;
  // Takes ownership; components are destroyed newest first.
  TComponent& InsertComponent(std::unique_ptr<TComponent> component);

  // Applies one stored property; false when the class has no such property.
  virtual bool SetProperty(const tessellon::TFormProperty& property, TFormReader& reader);
  // After all properties and children of this component have been read.
  virtual void Loaded() {}

 protected:
  void DestroyComponents();

 private:
  TComponent* FOwner;
  std::vector<std::unique_ptr<TComponent>> FComponents;
};

using TComponentFactory = std::unique_ptr<TComponent> (*)(TComponent* owner);
void RegisterComponentClass(std::string className, TComponentFactory factory);
TComponentFactory FindComponentClass(std::string_view className);  // null when unknown

template <class C>
struct TRegisterComponentClass {
  explicit TRegisterComponentClass(const char* className) {
    RegisterComponentClass(className,
                           [](TComponent* owner) -> std::unique_ptr<TComponent> { return std::make_unique<C>(owner); });
  }
};
