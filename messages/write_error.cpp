/*
 * Turns an errno value into message text, with fixed wording for ENOMEM.
 */
#include <cerrno>
#include <cstring>

#include "messages_internal.h"

namespace modexkit::host {

std::string WriteErrorText(int error) { return error == ENOMEM ? "not enough memory" : std::strerror(error); }

}  // namespace modexkit::host
