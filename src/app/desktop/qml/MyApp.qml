import QtQuick
import QtQuick.Controls
import Vorta.App

// The root view: the one window, hidden until the window service shows it, holding the screens of
// the route stack. Navigation is decided by Router; this view only follows it.
ApplicationWindow {
    id: root
    objectName: "myApp"

    title: "Application"
    width: 400
    height: 740
    visible: false

    // Bumped by every forced rebuild; bindings that must follow the app's state read it.
    readonly property int generation: App.generation

    function screenUrl(view) {
        return Qt.resolvedUrl("../../" + view)
    }

    StackView {
        id: stack
        objectName: "routeStack"
        anchors.fill: parent
    }

    Connections {
        target: Router

        function onPushRequested(view) {
            stack.push(root.screenUrl(view), {}, StackView.Immediate)
        }
        function onReplaceRequested(view) {
            stack.replace(root.screenUrl(view), {}, StackView.Immediate)
        }
        function onPopRequested() {
            stack.pop(StackView.Immediate)
        }
        function onResetRequested(view) {
            stack.clear(StackView.Immediate)
            stack.push(root.screenUrl(view), {}, StackView.Immediate)
        }
    }
}
