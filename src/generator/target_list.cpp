/*
 * Looks up an attribute kind by its exact name and gives its expression fragment, or the empty
 * text.
 */
#include "generator/target_list.h"

namespace xlt::generator {

Text fragment_for_attribute(std::string_view attribute) {
    for (const AttributeKind& kind : kAttributeKinds) {
        if (kind.name == attribute) {
            return Text(kind.fragment);
        }
    }
    return {};
}

}  // namespace xlt::generator
