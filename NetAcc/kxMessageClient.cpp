/*
 * Fills the constant table of seven authentication names, starting at index 0.
 */
#include "NetAcc/kxMessageClient.h"

const std::array<std::string_view, 7> AuthenticationNames = {
    "(keine Authentifizierung)", "Plain", "Login", "APOP", "CRAM-MD5", "CRAM-SHA1", "DIGEST-MD5"};
