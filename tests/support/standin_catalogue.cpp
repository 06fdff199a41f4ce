// The stand-in's catalogue, the same wherever the stand-in runs.
#include "support/standin_server.h"

namespace velnor::support {

std::string defaultCatalogue() {
  return R"({"object":"list","data":[)"
         R"({"id":"claude-opus-4-5","display_name":"Claude Opus 4.5","type":"model"},)"
         R"({"id":"claude-sonnet-4-5","display_name":"Claude Sonnet 4.5","type":"model"},)"
         R"({"id":"claude-haiku-4-5","display_name":"Claude Haiku 4.5","type":"model"},)"
         R"({"id":"gpt-5","display_name":"GPT-5","type":"model"},)"
         R"({"id":"gpt-5-mini","display_name":"GPT-5 mini","type":"model"},)"
         R"({"id":"gpt-image-1","display_name":"GPT Image 1","type":"model"},)"
         R"({"id":"text-embedding-3-small","display_name":"","type":"model"}]})"
         "\n";
}

}  // namespace velnor::support
