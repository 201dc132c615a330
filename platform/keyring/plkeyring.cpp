// Keyring items through libsecret's synchronous calls, under one schema of two attributes: the
// key text and the number. Secrets handed back by the library are wiped before they are freed.
#include "platform/keyring/plkeyring.h"

#include <libsecret/secret.h>

#include <cstring>

static const SecretSchema s_schema = {
    "org.yaro.Client.Secret",
    SECRET_SCHEMA_NONE,
    {
        {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"number", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
        {"NULL", (SecretSchemaAttributeType)0},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

static int s_state = -1;   // -1 not asked yet, 0 no service, 1 service answers
static int s_enabled = 1;

int plKeyringAvailable(void)
{
    if (!s_enabled)
        return 0;
    if (s_state >= 0)
        return s_state;
    s_state = 0;
    const char *bus = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus)
        return 0;   // never let the bus library start a bus of its own
    GError *err = nullptr;
    SecretService *svc = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &err);
    if (svc && !err) {
        // A lookup of an item that cannot exist proves that the service itself answers.
        gchar *none = secret_password_lookup_sync(&s_schema, nullptr, &err, "key", "", "number", -1, NULL);
        if (none)
            secret_password_free(none);
        if (!err)
            s_state = 1;
    }
    if (err)
        g_error_free(err);
    if (svc)
        g_object_unref(svc);
    return s_state;
}

void plKeyringSetEnabled(int on)
{
    s_enabled = on ? 1 : 0;
    s_state = -1;
}

int plKeyringStore(const char *key, int number, const char *label, const char *secret)
{
    if (!key || !label || !secret || !plKeyringAvailable())
        return -1;
    GError *err = nullptr;
    gboolean ok = secret_password_store_sync(&s_schema, SECRET_COLLECTION_DEFAULT, label, secret, nullptr, &err,
                                             "key", key, "number", number, NULL);
    if (err) {
        g_error_free(err);
        return -1;
    }
    return ok ? 0 : -1;
}

int plKeyringLookup(const char *key, int number, char *buf, size_t size)
{
    if (!key || !buf || size == 0)
        return -1;
    buf[0] = 0;
    if (!plKeyringAvailable())
        return -1;
    GError *err = nullptr;
    gchar *secret = secret_password_lookup_sync(&s_schema, nullptr, &err, "key", key, "number", number, NULL);
    if (err)
        g_error_free(err);
    if (!secret)
        return -1;
    size_t n = strlen(secret);
    int rc = -1;
    if (n < size) {
        memcpy(buf, secret, n + 1);
        rc = (int)n;
    }
    secret_password_free(secret);   // wipes the secret
    return rc;
}

int plKeyringClear(const char *key, int number)
{
    if (!key || !plKeyringAvailable())
        return -1;
    GError *err = nullptr;
    secret_password_clear_sync(&s_schema, nullptr, &err, "key", key, "number", number, NULL);
    if (err) {
        g_error_free(err);
        return -1;
    }
    return 0;
}
