#pragma once
// An animated picture (GIF) drawn at the size it is shown. Qt Quick's AnimatedImage hands every
// frame to the shared image cache, which keeps up to two megabytes of frames already shown; this
// item keeps only the frame on screen.

#include <QQuickPaintedItem>
#include <QUrl>
#include <memory>

class QMovie;

namespace vorta {

class MovieView : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    // A paused animation keeps its frame and costs nothing until it plays on.
    Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY pausedChanged)
public:
    explicit MovieView(QQuickItem *parent = nullptr);
    ~MovieView() override;

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    bool paused() const { return m_paused; }
    void setPaused(bool paused);

    void paint(QPainter *painter) override;

signals:
    void sourceChanged();
    void pausedChanged();

private:
    std::unique_ptr<QMovie> m_movie;
    QUrl m_source;
    bool m_paused = false;
};

}  // namespace vorta
