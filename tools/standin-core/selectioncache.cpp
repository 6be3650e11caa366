/*
 * Keeps group selections as JSON in the home directory's cache.db. load reads the map and marks
 * the file foreign when it is not a JSON object. store reloads the file, updates one entry and
 * rewrites the whole file through QSaveFile. Because m_foreign is set by each load, store leaves a
 * rejected file alone.
 */
#include "selectioncache.h"

#include <QFile>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include "logger.h"

SelectionCache::SelectionCache(std::string homeDir) : m_home(std::move(homeDir)) {}

std::string SelectionCache::path() const { return m_home + "/cache.db"; }

std::map<std::string, std::string> SelectionCache::load()
{
    std::map<std::string, std::string> selected;
    QFile file(QString::fromStdString(path()));
    // A missing or unreadable file gives an empty map and leaves m_foreign as it was.
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return selected;
    QByteArray data = file.readAll();
    nlohmann::json doc = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        // The warning fires only when the file turns foreign, so repeated loads log it once.
        if (!m_foreign)
            corelog::warning("cache.db is not a selection cache of this core; selections are not stored");
        m_foreign = true;
        return selected;
    }
    m_foreign = false;
    auto groups = doc.find("selected");
    if (groups != doc.end() && groups->is_object())
        for (auto it = groups->begin(); it != groups->end(); ++it)
            if (it.value().is_string())
                selected[it.key()] = it.value().get<std::string>();
    return selected;
}

void SelectionCache::store(const std::string &group, const std::string &member)
{
    // Reloading first keeps the other groups' stored entries in the rewritten file.
    std::map<std::string, std::string> selected = load();
    if (m_foreign)
        return;
    selected[group] = member;
    nlohmann::json doc = {{"selected", selected}};
    QSaveFile file(QString::fromStdString(path()));
    std::string text = doc.dump(2) + "\n";
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) < 0 || !file.commit())
        corelog::warning("cannot write " + path() + ": " + file.errorString().toStdString());
}
