#pragma once
// The user's own toolbox tools (customised copies of built-in items and catalogue shortcuts, and
// new tools filed under a section) and the built-in entries the user removed, kept as one JSON
// document in the user defaults. The program makes one and hands it to every view that needs it.

#include "model/PadConfig.h"
#include "platform/UserDefaults.h"
#include "platform/WallClock.h"

#include <QObject>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane {

class ToolboxCustom : public QObject {
    Q_OBJECT
public:
    struct Tool {
        std::string id;
        std::string section; // "マイツール", a catalogue section's title, or "lib:" + catalogue id
        PadConfig::Control control;
        std::optional<std::string> replaces; // the entry this tool stands in for in its section

        bool operator==(const Tool&) const = default;
        static Tool decode(const Json& v);
        Json encode() const;
    };

    static constexpr const char* kKey = "toolboxCustom";
    static constexpr const char* kPrefix = "custom:";

    // Loads the stored document. One that cannot be read is copied byte for byte to a side key
    // ("toolboxCustom.unreadable-YYYYMMDD-HHMMSS"), reported through `log`, and the store starts
    // empty.
    ToolboxCustom(UserDefaults& defaults, const WallClock& wallClock,
        std::function<void(const std::string&)> log = {}, QObject* parent = nullptr);

    const std::vector<Tool>& tools() const { return tools_; }
    const std::set<std::string>& hidden() const { return hidden_; }

    // The tools filed under `section` that replace nothing, in stored order.
    std::vector<Tool> toolsInSection(const std::string& section) const;
    // The first tool of `section` that stands in for `builtInId`.
    std::optional<Tool> replacement(const std::string& builtInId, const std::string& section) const;
    // Whether the section holds any tool, or any of `ids` is hidden.
    bool isCustomised(const std::string& section, const std::vector<std::string>& ids) const;

    // Stores a tool: the one with `id` (moved to `section`, no longer replacing anything when the
    // section changes), else the one of `section` replacing `replaces`, else a new tool. Saves;
    // returns whether the defaults took the write.
    bool upsert(const PadConfig::Control& control, const std::string& section,
        const std::optional<std::string>& replaces = {}, const std::optional<std::string>& id = {});

    // The direct edits of the sidebar and the tool editor; each saves and returns whether the
    // defaults took the write.
    bool removeSection(const std::string& section);
    bool removeTool(const std::string& id);
    bool hide(const std::string& id);
    bool unhide(const std::vector<std::string>& ids);
    bool append(Tool tool);

    // Writes the document; false when the defaults did not take it.
    bool save();

    // For "custom:" + a tool id: a copy of that tool's control with fresh ids for it and every
    // folder child inside it. None for another text or an unknown id.
    std::optional<PadConfig::Control> controlForRef(const std::string& ref) const;

    // The stored document for these tools and hidden ids ("hidden" sorted).
    static std::string encodeDocument(const std::vector<Tool>& tools, const std::set<std::string>& hidden);

signals:
    // After every change of the tools or the hidden ids.
    void changed();

private:
    void load(const std::function<void(const std::string&)>& log);

    UserDefaults& defaults_;
    const WallClock& wallClock_;
    std::vector<Tool> tools_;
    std::set<std::string> hidden_;
};

} // namespace corvane
