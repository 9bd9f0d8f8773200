#pragma once
// A shortcut catalogue: the keyboard shortcuts of one application, shipped as a JSON resource.
// Catalogues are read only. Decoding is tolerant where a bad part can be left out (one shortcut,
// the list of sources) and strict everywhere else.

#include "model/Json.h"
#include "model/PadConfig.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

struct ShortcutLibrary {
    // Japanese and English text. JSON: a plain string (both languages), or {"ja", "en"} where a
    // missing or null language takes the other's value.
    struct Text {
        std::string ja;
        std::string en;

        bool operator==(const Text&) const = default;
        static Text decode(const Json& v);
    };

    struct AppInfo {
        std::string id; // the catalogue's identity
        Text name;
        std::optional<std::vector<std::string>> bundleIds; // desktop-entry ids
        std::optional<std::string> category;
        std::optional<std::string> versionNote;

        static AppInfo decode(const Json& v);
    };

    // A cited reference document.
    struct Source {
        std::string id;
        std::string title;
        std::string url;

        static Source decode(const Json& v);
    };

    // One key press of a shortcut; a shortcut of several keys is pressed in sequence.
    struct Key {
        std::string key;
        std::optional<std::vector<std::string>> modifiers;

        static Key decode(const Json& v);
        // The key code and its modifiers (in the fixed order, each once); none when the key
        // name or any modifier name is unknown.
        std::optional<PadConfig::KeyStroke> resolved() const;
    };

    struct Item {
        std::string id;
        Text title;
        std::optional<Text> group;
        std::vector<Key> keys;
        std::optional<std::int64_t> rank;
        std::optional<bool> preset;
        std::optional<std::string> icon;
        std::optional<std::string> sourceId;
        std::optional<bool> verified;
        std::optional<std::string> note;

        static Item decode(const Json& v);
        // A shortcut action for one key, a macro of shortcut steps for several; none when there
        // are no keys or one does not resolve.
        std::optional<PadConfig::Action> action() const;
        // A fresh button for this shortcut, or none when it has no action.
        std::optional<PadConfig::Control> makeControl(const std::string& color) const;
    };

    // Decodes an element and never fails: a bad element leaves `value` empty.
    template <typename T>
    struct Lossy {
        std::optional<T> value;

        static Lossy decode(const Json& v)
        {
            try {
                return Lossy{T::decode(v)};
            } catch (const json::DecodeError&) {
                return Lossy{};
            } catch (const Json::exception&) {
                return Lossy{};
            }
        }
    };

    std::int64_t schemaVersion = 0;
    AppInfo app;
    std::optional<std::vector<Source>> sources;
    std::vector<Item> shortcuts;

    // Throws json::DecodeError when the file is not a catalogue.
    static ShortcutLibrary decode(const Json& v);

    // Reads and decodes each file in order; files that cannot be read or are not catalogues are
    // skipped without a word.
    static std::vector<ShortcutLibrary> loadAll(const std::vector<std::string>& paths);
    // Drops every catalogue whose application id occurred earlier in the list.
    static std::vector<ShortcutLibrary> uniqueByApp(std::vector<ShortcutLibrary> libraries);

    // Ranked shortcuts first by rank, then the unranked ones; file order breaks ties.
    std::vector<Item> sortedShortcuts() const;
    // The distinct Japanese group names, in order of first appearance in the file.
    std::vector<std::string> groups() const;
    // The marked shortcuts in display order (all of them when none is marked), at most `limit`.
    std::vector<Item> presets(std::size_t limit) const;
    // The address of the source that documents the shortcut, as stored.
    std::optional<std::string> sourceURL(const Item& item) const;

    // Key code for a catalogue key name: the key table's exact name, an alias, then the key
    // table's name ignoring case.
    static std::optional<std::uint16_t> keyCodeForName(const std::string& name);
};

} // namespace corvane
