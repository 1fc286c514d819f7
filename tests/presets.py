"""CMakePresets.json as CMake reads it, for the checks that compare other
files with it: fields through inheritance, conditions, visibility, trees.

  presets.py <CMakePresets.json>: the generator and the configurations (one
  line each) of the preset that runs in the environment Visual Studio sets up
"""
import json
import sys


class Presets:
    def __init__(self, path=None, data=None):
        """The presets of a CMakePresets.json, or of its JSON already read (data)."""
        if data is None:
            with open(path) as f:
                data = json.load(f)
        self.version = data.get("version")
        self.kinds = {kind: {p["name"]: p for p in data.get(kind, [])}
                      for kind in ("configurePresets", "buildPresets", "testPresets")}

    def field(self, kind, name, key):
        """A field as inheritance resolves it: the preset's own, else the first parent's."""
        preset = self.kinds[kind].get(name)
        if preset is None:
            return None
        if key in preset:
            return preset[key]
        parents = preset.get("inherits", [])
        for parent in [parents] if isinstance(parents, str) else parents:
            value = self.field(kind, parent, key)
            if value is not None:
                return value
        return None

    def nested(self, kind, name, *keys):
        """A field inside an object field, each key inherited on its own, as
        CMake merges execution and Visual Studio its vendor map."""
        preset = self.kinds[kind].get(name)
        if preset is None:
            return None
        value = preset
        for key in keys:
            value = value.get(key) if isinstance(value, dict) else None
        if value is not None:
            return value
        parents = preset.get("inherits", [])
        for parent in [parents] if isinstance(parents, str) else parents:
            value = self.nested(kind, parent, *keys)
            if value is not None:
                return value
        return None

    def enabled_on(self, kind, name):
        """The host system a preset's condition names, or None for every host."""
        condition = self.field(kind, name, "condition")
        if condition is None:
            return None
        if condition.get("type") == "equals" and condition.get("lhs") == "${hostSystemName}":
            return condition["rhs"]
        return "?"

    def visible(self, kind, name):
        preset = self.kinds[kind].get(name)
        return preset is not None and not preset.get("hidden", False)

    def binary_dir(self, name):
        value = self.field("configurePresets", name, "binaryDir") or ""
        return value.replace("${sourceDir}/", "").replace("${presetName}", name)

    def names(self, kind):
        """The presets of a kind that a user can name."""
        return {n for n in self.kinds[kind] if self.visible(kind, n)}

    def cache(self, name, key):
        """A cache variable's value, inherited on its own as CMake merges them."""
        value = self.nested("configurePresets", name, "cacheVariables", key)
        return value.get("value") if isinstance(value, dict) else value

    def configuration_types(self, name):
        """The configurations of a preset's CMAKE_CONFIGURATION_TYPES, in order."""
        return [t for t in (self.cache(name, "CMAKE_CONFIGURATION_TYPES") or "").split(";") if t]

    def in_environment(self):
        """The presets a user can name on Windows with a generator other than
        Visual Studio's: they build with the compiler of the environment that
        Visual Studio (or a Developer Command Prompt) sets up."""
        return sorted(n for n in self.names("configurePresets")
                      if self.enabled_on("configurePresets", n) == "Windows"
                      and not (self.field("configurePresets", n, "generator") or "")
                      .startswith("Visual Studio"))


if __name__ == "__main__":
    presets = Presets(sys.argv[1])
    found = presets.in_environment()
    if len(found) != 1:
        sys.exit("presets: want one preset in Visual Studio's environment, found %s" % found)
    print(presets.field("configurePresets", found[0], "generator") or "")
    print(";".join(presets.configuration_types(found[0])))
