import QtQuick

// The progress indicator of the screens: a turning arc in the given colour, shown while `running`.
Item {
    id: spinner
    objectName: "spinner"

    property bool running: true
    property color color: "white"
    property real lineWidth: Math.max(2, width / 10)

    implicitWidth: 32
    implicitHeight: 32
    visible: running

    Canvas {
        id: arc
        anchors.fill: parent
        antialiasing: true
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const r = Math.min(width, height) / 2 - spinner.lineWidth
            ctx.lineWidth = spinner.lineWidth
            ctx.lineCap = "round"
            ctx.strokeStyle = Qt.rgba(spinner.color.r, spinner.color.g, spinner.color.b, 0.22)
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, 0, Math.PI * 2, false)
            ctx.stroke()
            ctx.strokeStyle = spinner.color
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, -Math.PI / 2, Math.PI * 0.35, false)
            ctx.stroke()
        }
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()

        Connections {
            target: spinner
            function onColorChanged() { arc.requestPaint() }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.running && spinner.visible
        }
    }
}
