#pragma once
#include <QCollator>

#include <string_view>

namespace corvane {

// The file manager's ordering of names: case-insensitive, digit runs compared by value, by the
// user's locale. One instance is not thread-safe; make one per sort.
class LocalizedOrder {
public:
    LocalizedOrder();

    // Negative, zero or positive, as a three-way comparison.
    int compare(std::string_view a, std::string_view b) const;
    bool operator()(std::string_view a, std::string_view b) const { return compare(a, b) < 0; }

private:
    QCollator collator_;
};

} // namespace corvane
