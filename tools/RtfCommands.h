// brisko-cli's RTF commands: "rtf text|html|from-html FILE", the program's own text
// converter for scripts and tests.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

// 0 when the conversion worked, 1 when the input could not be read; UsageError for bad usage.
int RunRtf(const std::vector<std::string>& args, std::ostream& out);

class QGuiApplication;
// The text converter needs fonts: an offscreen application unless one runs already (then none).
std::unique_ptr<QGuiApplication> StartGui();
