#pragma once
// The C++ objects QML reaches, under `import Vorta.App`:
//   Router  navigation and the screens' controllers (Router.controller("/home"))
//   I18n    the text table (I18n.text("node_auto")); qsTr("node_auto") gives the same text
//   App     the root view's state (App.generation)

namespace vorta {

// Safe to call more than once.
void registerQmlTypes();

}  // namespace vorta
