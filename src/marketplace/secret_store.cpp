/*
 * Stores, looks up and removes saved-login secrets through libsecret, tagging each item with a
 * "key" attribute (which value it holds) and a "save" attribute (the save id). Each entry point
 * first checks the "secret-store" setting and whether a session bus can be found; if not, it
 * returns false or nullopt without using D-Bus. Values are stored converted from GBK to UTF-8 and
 * come back converted to GBK. removeSecretsExcept deletes every item of the schema whose save
 * differs from the one kept.
 */
#include "marketplace/secret_store.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>

#include "util/encoding.h"
#include "util/settings.h"

namespace {

const SecretSchema* savedLoginSchema() {
  // The entry with a null name ends the attribute list; lookups and searches match only items of
  // this schema name.
  static const SecretSchema schema = {"org.deskwick.SavedLogin",
                                      SECRET_SCHEMA_NONE,
                                      {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"save", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Without a session bus address GLib would try to launch a bus of its own; a program without a
// desktop session simply has no Secret Service.
bool sessionBusKnown() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  // As a fallback, the code looks for a "bus" socket under the runtime directory. The error-code
  // form gives false on a filesystem error instead of throwing.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

// Only the value "file" turns the service off; the default "auto" leaves it on.
bool serviceTurnedOff() { return getSetting("secret-store", "auto") == "file"; }

}  // namespace

bool secretServiceAvailable() {
  if (serviceTurnedOff() || !sessionBusKnown()) return false;
  GError* error = nullptr;
  // Only availability is checked: the service reference is dropped at once, and an error or a null
  // service gives false.
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (error) {
    g_error_free(error);
    if (service) g_object_unref(service);
    return false;
  }
  if (!service) return false;
  g_object_unref(service);
  return true;
}

bool storeSecret(std::string_view name, std::string_view saveId, std::string_view secret) {
  if (serviceTurnedOff() || !sessionBusKnown()) return false;
  const std::string key(name);
  const std::string save(saveId);
  const std::string value = gbkToUtf8(secret);
  const std::string label = std::string(u8"Deskwick saved login: ") + key;
  GError* error = nullptr;
  const gboolean ok = secret_password_store_sync(savedLoginSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                 value.c_str(), nullptr, &error, "key", key.c_str(), "save",
                                                 save.c_str(), nullptr);
  if (error) {
    g_error_free(error);
    return false;
  }
  return ok;
}

std::optional<std::string> lookupSecret(std::string_view name, std::string_view saveId) {
  if (serviceTurnedOff() || !sessionBusKnown()) return std::nullopt;
  const std::string key(name);
  const std::string save(saveId);
  GError* error = nullptr;
  gchar* value = secret_password_lookup_sync(savedLoginSchema(), nullptr, &error, "key", key.c_str(), "save",
                                             save.c_str(), nullptr);
  if (error) {
    g_error_free(error);
    if (value) secret_password_free(value);
    return std::nullopt;
  }
  // No error and no value means no item matches this key and save.
  if (!value) return std::nullopt;
  std::string text = utf8ToGbk(value);
  secret_password_free(value);
  return text;
}

bool removeSecretsExcept(std::string_view keptSaveId) {
  if (serviceTurnedOff() || !sessionBusKnown()) return false;
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  if (!service || error) {
    if (error) g_error_free(error);
    if (service) g_object_unref(service);
    return false;
  }
  // An empty attribute table matches every item of the schema.
  GHashTable* any = g_hash_table_new(g_str_hash, g_str_equal);
  // SECRET_SEARCH_ALL returns every matching item, not only the first one.
  GList* items = secret_service_search_sync(service, savedLoginSchema(), any, SECRET_SEARCH_ALL, nullptr, &error);
  g_hash_table_unref(any);
  // A search error makes the result false, but the loop still runs over whatever items were
  // returned.
  bool ok = error == nullptr;
  if (error) g_error_free(error);
  for (GList* at = items; at; at = at->next) {
    SecretItem* item = SECRET_ITEM(at->data);
    GHashTable* attributes = secret_item_get_attributes(item);
    const auto* save = static_cast<const char*>(g_hash_table_lookup(attributes, "save"));
    // An empty keptSaveId deletes every item, and so does an item without a save attribute.
    if (!save || keptSaveId.empty() || keptSaveId != save) {
      GError* deleteError = nullptr;
      // A failed delete makes the result false, but the remaining items are still tried.
      if (!secret_item_delete_sync(item, nullptr, &deleteError)) ok = false;
      if (deleteError) g_error_free(deleteError);
    }
    g_hash_table_unref(attributes);
  }
  g_list_free_full(items, g_object_unref);
  g_object_unref(service);
  return ok;
}
