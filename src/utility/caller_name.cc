#include "utility/caller_name.h"

namespace OrvaneUtility {

bool IsPlainKeyName(const std::u16string& name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  return name.find_first_of(u"\\/") == std::u16string::npos && name.find(u'\0') == std::u16string::npos;
}

}  // namespace OrvaneUtility
