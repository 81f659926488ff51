#include "mainwindow/PassPhrases.h"

namespace tw::mainwindow {

PassPhrases passPhrases() {
  // Until the settings service lands: the defaults every installation shares, so that
  // protected files open anywhere.
  return {"zorvelintabuskadremovaliqeb1", "zorvelintabuskadremovaliqeb2"};
}

}  // namespace tw::mainwindow
