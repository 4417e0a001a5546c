#include "app/ZMInstallMGR.h"

int main(int argc, char* argv[]) {
  FXApp application("ZMInstallMGR", "FoxVersion");
  application.init(argc, argv, true);
  new ZMInstallMGR(&application);
  application.create();
  return application.run();
}
