import QtQuick
import Vorta.App

// The connect button: an animation of the connection state with a round tap area on top of it.
Item {
    id: widget
    objectName: "connectionWidget"

    // "disconnected", "connecting", "stopped" or "connected".
    property string status: "disconnected"
    // The asset path of the animation shown; it changes only when the state maps to another one, so
    // the animation does not restart between "stopped" and "connected".
    readonly property string currentImage: imageFor(status)

    signal tap()

    function imageFor(state) {
        if (state === "connecting")
            return "assets/images/main/connecting.gif"
        if (state === "stopped" || state === "connected")
            return "assets/images/main/stopped.gif"
        return "assets/images/main/disconnected.gif"
    }

    implicitWidth: 120
    implicitHeight: 120

    MovieView {
        objectName: "connectionAnimation"
        anchors.centerIn: parent
        width: 120
        height: 120
        source: Assets.url(widget.currentImage)
        // Nothing runs while nobody can see it: behind another screen, under the loading
        // indicator, or with the window hidden in the tray.
        paused: !widget.visible || widget.Window.visibility === Window.Hidden
    }

    MouseArea {
        id: tapArea
        objectName: "connectionTapArea"
        anchors.centerIn: parent
        width: 100
        height: 100
        hoverEnabled: true

        function inCircle(x, y) {
            const dx = x - width / 2
            const dy = y - height / 2
            return dx * dx + dy * dy <= (width / 2) * (width / 2)
        }

        cursorShape: inCircle(mouseX, mouseY) ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: (mouse) => {
            if (inCircle(mouse.x, mouse.y))
                widget.tap()
        }
    }
}
