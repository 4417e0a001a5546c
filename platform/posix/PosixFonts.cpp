// The toolkit asks fontconfig for the family "Sans" at 12.5 pixels (its 9
// points at the 100 dpi it takes a screen for), which Debian resolves to
// DejaVu Sans: every line of the window is wider than the window. The Windows
// program draws the same lines at the widths Liberation Sans, the Windows
// font's metric twin, has at 11 pixels: the configuration asks for that. Its
// rules come before the system's, whose rules would otherwise turn "Sans"
// into the generic family first; without Liberation Sans the system's choice
// stands, at the smaller size.
#include <fontconfig/fontconfig.h>

#include <memory>

#include "platform/Fonts.h"

namespace zm {

namespace {

struct ConfigRelease {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};

const char* const windowsMetrics =
    "<?xml version=\"1.0\"?><fontconfig>"
    "<match target=\"pattern\"><test name=\"family\"><string>Sans</string></test>"
    "<edit name=\"pixelsize\" mode=\"assign\"><times><name>pixelsize</name>"
    "<double>0.88</double></times></edit></match>"
    "<alias binding=\"same\"><family>Sans</family>"
    "<prefer><family>Liberation Sans</family></prefer></alias></fontconfig>";

}  // namespace

void preferWindowsFontMetrics() {
  const std::unique_ptr<FcConfig, ConfigRelease> config(FcConfigCreate());
  if (!config ||
      !FcConfigParseAndLoadFromMemory(config.get(),
                                      reinterpret_cast<const FcChar8*>(windowsMetrics), FcTrue) ||
      !FcConfigParseAndLoad(config.get(), nullptr, FcTrue) || !FcConfigBuildFonts(config.get()))
    return;
  // The current configuration holds a reference of its own.
  FcConfigSetCurrent(config.get());
}

}  // namespace zm
