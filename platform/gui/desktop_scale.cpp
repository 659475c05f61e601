#include "platform/gui/desktop_scale.h"

#include "platform/gui/cdrawcontext.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace gui {

namespace {

constexpr double kBaseDpi = 96.0;

// The value of "Xft.dpi:" at the start of a line, or 0 when there is none or it is not a
// positive number of dots per inch.
double xftDpi(const char* resources) {
    static const char kName[] = "Xft.dpi:";
    const std::size_t nameLength = sizeof kName - 1;
    for (const char* line = resources; line && *line;) {
        if (std::strncmp(line, kName, nameLength) == 0) {
            char* end = nullptr;
            double dpi = std::strtod(line + nameLength, &end);
            if (end != line + nameLength && std::isfinite(dpi) && dpi > 0.0)
                return dpi;
        }
        line = std::strchr(line, '\n');
        if (line)
            ++line;
    }
    return 0.0;
}

} // namespace

int scalePercentFromDpi(double dpi) {
    return nearestScalePercent(dpi / kBaseDpi);
}

int scalePercentFromDesktopSettings(const char* resources, const char* gdkScale) {
    if (double dpi = xftDpi(resources))
        return scalePercentFromDpi(dpi);
    if (gdkScale && *gdkScale) {
        char* end = nullptr;
        long factor = std::strtol(gdkScale, &end, 10);
        if (*end == '\0' && factor >= 1)
            return nearestScalePercent(double(factor > 2 ? 2 : factor));
    }
    return kMinScalePercent;
}

} // namespace gui
