#pragma once
// What every worker needs to know about the job it runs: the options in
// force, the factory-test flag words and the checked image. The board makes a
// new one whenever these change and hands it to a worker when it starts it;
// a running worker keeps its copy, so nothing here changes under it.
#include <memory>

#include "image/image_check.h"
#include "settings/settings_store.h"

namespace zor {

struct JobContext {
  DownloadOptions options;
  FtmFlags ftm;
  std::shared_ptr<const CheckedImage> image;
};

}  // namespace zor
