// Compiled into a layer that has no sources yet, so that its library exists.
namespace velnor {}
