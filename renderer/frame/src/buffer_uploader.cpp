#include "frame/buffer_uploader.h"

namespace Prism {

void BufferUploader::submit(RenderWorker*, const std::vector<Upload>& list) {
    uploads = list;
}

} // namespace Prism
