/* Loads the plugin with dlopen and has it verify an archive:
 *   plugin_host PLUGIN ARCHIVE PASSWORD
 * prints "plugin: N verified" (exit 0) when every entry passed. */
#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char** argv) {
  void* plugin;
  int (*verify)(const char*, const char*);
  int n;
  if (argc != 4) return 3;
  plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!plugin) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  *(void**)&verify = dlsym(plugin, "consumer_plugin_verify");
  if (!verify) return 2;
  n = verify(argv[2], argv[3]);
  printf("plugin: %d verified\n", n);
  dlclose(plugin);
  return n > 0 ? 0 : 1;
}
