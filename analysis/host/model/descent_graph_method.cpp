#include "host/model/descent_graph_method.h"

#include "host/core/constants.h"
#include "host/core/messages.h"

namespace parlix::descent_graph_method {

void get_graph_counts(const PedigreeView&) {
  msg::write(msg::Route::Standard,
             {" *** ERROR *** GET_GRAPH_COUNTS IS NOT AVAILABLE IN THIS BUILD.", msg::terminated});
  cfg.stop_program = 1;
}

}  // namespace parlix::descent_graph_method
