#include "views/forms.h"

// The record forms are not built yet: no key has one, so "+ New" and "Remove" stay disabled.
bool hasAddForm(std::string_view) { return false; }
bool hasRemoveForm(std::string_view) { return false; }
