/*
 * Keeps a stack of route names over a fixed page table, with a count per route of how often it
 * sits on the stack. A route's dependencies are registered when its count goes from zero to one
 * and disposed when it drops back to zero. Each navigation call enters the new page before
 * emitting its view request, leaves the displaced routes afterwards, and ends with stackChanged.
 * controller() hands out a controller only for a route that is currently counted, and it keeps
 * exceptions from escaping to QML.
 */
#include "app/screens/router.h"

#include "app/base/loghelper.h"

#include <exception>

namespace vorta {

Router::Router(QList<AppPage> pages, QString initial, QObject *parent)
    : QObject(parent), m_pages(std::move(pages)), m_initial(std::move(initial))
{
}

Router::~Router()
{
    // Screen controllers do not outlive the navigation they belong to.
    while (!m_stack.isEmpty())
        leave(m_stack.takeLast());
}

Router &Router::instance()
{
    // The registry is created first so that it is destroyed after the router at exit.
    DependencyRegistry::instance();
    static Router router(AppPages::routes(), AppPages::initial());
    return router;
}

const AppPage *Router::find(const QString &route) const
{
    // This is a linear scan, so with duplicate names the first page wins. The returned pointer
    // points into m_pages.
    for (const AppPage &page : m_pages) {
        if (page.name == route)
            return &page;
    }
    LogHelper::instance().e(QStringLiteral("unknown route: ") + route);
    return nullptr;
}

void Router::enter(const AppPage &page)
{
    // The post-increment means only the zero-to-one step registers dependencies. For example,
    // pushing "/a" twice registers once and leaves a count of 2.
    if (m_entries[page.name]++ == 0)
        page.binding.dependencies();
}

void Router::leave(const QString &route)
{
    auto it = m_entries.find(route);
    // An unknown route, or a count that is still positive after decrementing (2 → 1), returns
    // without disposing anything.
    if (it == m_entries.end() || --it.value() > 0)
        return;
    m_entries.erase(it);
    if (const AppPage *page = find(route))
        page->binding.dispose();
}

void Router::start()
{
    replaceAll(m_initial);
}

bool Router::push(const QString &route)
{
    const AppPage *page = find(route);
    if (!page)
        return false;
    enter(*page);
    m_stack.append(route);
    emit pushRequested(page->view);
    emit stackChanged();
    return true;
}

bool Router::replace(const QString &route)
{
    const AppPage *page = find(route);
    if (!page)
        return false;
    // On an empty stack a replace behaves exactly like a push.
    if (m_stack.isEmpty())
        return push(route);
    // The new screen comes first, so a controller shared by both routes is kept.
    enter(*page);
    const QString old = m_stack.takeLast();
    m_stack.append(route);
    emit replaceRequested(page->view);
    leave(old);
    emit stackChanged();
    return true;
}

bool Router::replaceAll(const QString &route)
{
    const AppPage *page = find(route);
    if (!page)
        return false;
    enter(*page);
    // The old stack is copied before it is overwritten so that its routes can be left after the
    // view has been reset.
    const QStringList old = m_stack;
    m_stack = {route};
    emit resetRequested(page->view);
    // Routes are left top first. The new route was already counted, so for the stack [a, b, a] and
    // replaceAll(a) the count of a goes 3 → 1 and a's controller survives.
    for (auto it = old.crbegin(); it != old.crend(); ++it)
        leave(*it);
    emit stackChanged();
    return true;
}

bool Router::back()
{
    // The bottom route is never popped, so the stack keeps at least one entry.
    if (m_stack.size() < 2)
        return false;
    const QString old = m_stack.takeLast();
    emit popRequested();
    leave(old);
    emit stackChanged();
    return true;
}

QObject *Router::controller(const QString &route)
{
    // A route whose count has dropped to zero yields null even though it exists in the page table.
    if (!m_entries.contains(route))
        return nullptr;
    const AppPage *page = find(route);
    if (!page)
        return nullptr;
    try {
        QObject *controller = page->binding.controller();
        if (controller && m_exposeHook)
            m_exposeHook(controller);
        return controller;
    } catch (const std::exception &error) {
        // Called from QML: an exception must not cross the meta-call.
        LogHelper::instance().e(QStringLiteral("controller of %1: %2").arg(route, QString::fromUtf8(error.what())));
        return nullptr;
    }
}

}  // namespace vorta
