#pragma once
// Every entry the client keeps outside its settings files, declared once: its name, the store it
// lives in and its default. Plain entries go to the preference store (QSettings, organisation and
// application "vorta": ~/.config/vorta/vorta.conf); secure entries hold credentials and go only to
// the platform's secure credential store (SharedPreferencesUtil). Readers and writers name an
// entry through StoredKeys, never by a literal.

#include <QSettings>
#include <QString>
#include <QStringView>

namespace vorta {

struct StoredKey {
    enum class Store { Plain, Secure };

    const char *name;
    Store store;
    const char *defaultValue;  // nullptr: an entry that is not stored reads as absent

    QString key() const { return QString::fromLatin1(name); }
    bool secure() const { return store == Store::Secure; }
};

namespace StoredKeys {

// The account service's access token.
inline constexpr StoredKey token{"token", StoredKey::Store::Secure, nullptr};
// The last successful login (e-mail and password), as a JSON record.
inline constexpr StoredKey localUser{"localUser", StoredKey::Store::Secure, nullptr};
// The account endpoint that answered last; cleared at every start.
inline constexpr StoredKey lastSuccessfulUrl{"last_successful_url", StoredKey::Store::Plain, nullptr};
// The service's web links, as a JSON record.
inline constexpr StoredKey sysconfig{"sysconfig", StoredKey::Store::Plain, nullptr};
// The id of the node the user chose last (an integer).
inline constexpr StoredKey selectedNodeId{"selectedNodeId", StoredKey::Store::Plain, nullptr};
// Where the user left the main window: its top-left corner (integers).
inline constexpr StoredKey windowX{"windowX", StoredKey::Store::Plain, nullptr};
inline constexpr StoredKey windowY{"windowY", StoredKey::Store::Plain, nullptr};

// Whether the core's mixed port and DNS listener are open to the local network (a boolean).
inline constexpr StoredKey allowLan{"allowLan", StoredKey::Store::Plain, "false"};

inline constexpr StoredKey all[] = {token, localUser, lastSuccessfulUrl, sysconfig, selectedNodeId, windowX, windowY, allowLan};

// The entry of that name; nullptr for a name that is not in the table.
const StoredKey *find(QStringView name);

}  // namespace StoredKeys

// The preference store that holds the plain entries.
QSettings plainStore();

}  // namespace vorta
