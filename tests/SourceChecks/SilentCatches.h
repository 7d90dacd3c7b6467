#pragma once
// Finds the `catch (...)` blocks that swallow a failure in silence: those whose body is empty
// or holds nothing but comments.

#include <string>
#include <vector>

// The 1-based line of each silent `catch (...)` in `text`.
std::vector<int> SilentCatchLines(const std::string& text);
