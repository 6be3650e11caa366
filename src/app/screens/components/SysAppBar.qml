import QtQuick
import QtQuick.Controls
import Vorta.App

// The application bar of every screen: an optional back control, the title, and the screen's own
// controls at the end. Pressing and dragging anywhere on it moves the window.
Item {
    id: bar
    objectName: "sysAppBar"

    property string title
    // Shown on screens opened on top of another; pressing it emits backRequested().
    property bool showBack: false
    // The controls shown at the bar's end, in order.
    default property alias actions: actionRow.data

    signal backRequested()

    width: parent ? parent.width : implicitWidth
    height: 56
    implicitHeight: 56

    DragHandler {
        id: mover
        objectName: "sysAppBarMover"
        target: null
        grabPermissions: PointerHandler.CanTakeOverFromAnything
        onActiveChanged: {
            if (active && bar.Window.window)
                bar.Window.window.startSystemMove()
        }
    }

    Row {
        id: leading
        anchors.left: parent.left
        anchors.leftMargin: bar.showBack ? 4 : 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        BarButton {
            objectName: "backButton"
            visible: bar.showBack
            glyph: "back"
            tip: I18n.text("appbar_back")
            anchors.verticalCenter: parent.verticalCenter
            onClicked: bar.backRequested()
        }

        Label {
            objectName: "sysAppBarTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: bar.title
            visible: text.length > 0
            color: "white"
            font.pixelSize: 18
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            width: Math.min(implicitWidth, bar.width - actionRow.width - 80)
        }
    }

    Row {
        id: actionRow
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
    }
}
