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

// Keeps one replaced file (and its folders) in IndexedDB, in a transaction made right away:
// a whole FS.syncfs first reads the stored set back, asynchronously, and a page that is
// being left (a reload, a closed tab) does not live that long.
Module.orvKeepFile = function (path) {
  var report = function (err) {
    if (err) console.error('WARNING: cannot keep ' + path + ' in IndexedDB: ' + err);
  };
  var db = IDBFS.dbs['/libsdl'];
  if (!db || path.indexOf('/libsdl/') !== 0) return;
  try {
    var store = db.transaction([IDBFS.DB_STORE_NAME], 'readwrite')
      .objectStore(IDBFS.DB_STORE_NAME);
    var parts = path.split('/');
    for (var i = 3; i <= parts.length; ++i) {
      var p = parts.slice(0, i).join('/');
      IDBFS.loadLocalEntry(p, function (p) {
        return function (err, entry) {
          if (err) return report(err);
          IDBFS.storeRemoteEntry(store, p, entry, report);
        };
      }(p));
    }
  } catch (e) {
    report(e);
  }
};
