// The default web browser and opening web addresses.
#pragma once

#include <string>
#include <string_view>

// The program file of the default web browser as the registry names it; empty when none
// is found.
std::string DefaultWebbrowser();

// Opens URL. An address with a scheme is opened only when the scheme is http, https or
// mailto; it goes to the default browser as one argument when UseDefaultBrowser is set
// and a browser is found. Everything else goes through the shell, where a local name
// whose underscores stand for blanks is tried once more with blanks. True on success.
bool Navigate(std::string_view URL, bool UseDefaultBrowser);
