/*
 * Keeps the tree of named components and the table that maps class names to factories. A component
 * owns its children through FComponents, and FindComponent searches those direct children only.
 */
#include "Components.h"

#include <map>

#include "FormReader.h"

using tessellon::TFormProperty;

namespace {

// Built on first use, so registrations from static objects in other files work in whatever order
// those are initialised.
std::map<std::string, TComponentFactory, std::less<>>& ComponentClasses() {
  static std::map<std::string, TComponentFactory, std::less<>> classes;
  return classes;
}

}  // namespace

// ---------------------------------------------------------------------------
// Components

TComponent::~TComponent() { DestroyComponents(); }

// Popping one at a time fixes the newest-first order, which a vector's own destruction does not
// promise.
void TComponent::DestroyComponents() {
  while (!FComponents.empty()) FComponents.pop_back();
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  for (const auto& component : FComponents)
    if (component->Name == name) return component.get();
  return nullptr;
}

TComponent& TComponent::InsertComponent(std::unique_ptr<TComponent> component) {
  FComponents.push_back(std::move(component));
  return *FComponents.back();
}

// Accepts Tag without storing its value.
bool TComponent::SetProperty(const TFormProperty& property, TFormReader&) { return property.Name == "Tag"; }

void RegisterComponentClass(std::string className, TComponentFactory factory) {
  ComponentClasses()[std::move(className)] = factory;
}

TComponentFactory FindComponentClass(std::string_view className) {
  const auto& classes = ComponentClasses();
  const auto found = classes.find(className);
  return found == classes.end() ? nullptr : found->second;
}
