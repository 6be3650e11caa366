#pragma once
// Navigation between the screens. The router owns the stack of route names and the lifetime of the
// screens' controllers; the root view follows its requests with a StackView.
//
// A route's controller is registered when the route enters the stack and disposed when the last
// entry of that route leaves it.

#include "app/screens/apppages.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <functional>

namespace vorta {

class Router : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString current READ current NOTIFY stackChanged)
    Q_PROPERTY(QStringList stack READ stack NOTIFY stackChanged)
public:
    Router(QList<AppPage> pages, QString initial, QObject *parent = nullptr);
    ~Router() override;

    // The application's router over the route table.
    static Router &instance();

    // The stack becomes the initial route alone.
    Q_INVOKABLE void start();
    // Opens a route on top of the current one.
    Q_INVOKABLE bool push(const QString &route);
    // Replaces the current route.
    Q_INVOKABLE bool replace(const QString &route);
    // Replaces the whole stack with one route.
    Q_INVOKABLE bool replaceAll(const QString &route);
    // Returns to the route below; false when there is none.
    Q_INVOKABLE bool back();

    // The controller of a route on the stack (created on first use); null for a route that is not
    // on the stack or has no controller.
    Q_INVOKABLE QObject *controller(const QString &route);

    // Called with every controller that controller() hands out. The ui half marks it as owned by
    // C++ here, so QML's garbage collector never deletes what the registry owns.
    void setExposeHook(std::function<void(QObject *)> hook) { m_exposeHook = std::move(hook); }

    QString current() const { return m_stack.isEmpty() ? QString() : m_stack.last(); }
    QStringList stack() const { return m_stack; }

signals:
    // Requests to the view; `view` is the screen's QML file relative to the module root.
    void pushRequested(const QString &view);
    void replaceRequested(const QString &view);
    void popRequested();
    void resetRequested(const QString &view);
    void stackChanged();

private:
    const AppPage *find(const QString &route) const;
    void enter(const AppPage &page);
    void leave(const QString &route);

    QList<AppPage> m_pages;
    QString m_initial;
    QStringList m_stack;
    QHash<QString, int> m_entries;  // route -> times on the stack
    std::function<void(QObject *)> m_exposeHook;
};

}  // namespace vorta
