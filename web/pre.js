// Runs before the game's main(): the per-user folder (SDL's /libsdl/orvandel/) is kept in
// the browser's IndexedDB. It is read back before main() starts, so the save and settings of
// the last visit are there when the game looks; every atomic write flushes it again.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir('/libsdl');
  FS.mount(IDBFS, {}, '/libsdl');
  addRunDependency('orvandel-user-files');
  FS.syncfs(true, function (err) {
    if (err) console.error('WARNING: cannot read the per-user files back: ' + err);
    removeRunDependency('orvandel-user-files');
  });
});
