// The application: its root links the icon and the main stylesheet.
checks.app_links = !!document.querySelector('head link[rel="icon"][href="/assets/favicon.ico"]') &&
  !!document.querySelector('head link[rel="stylesheet"][href="/assets/styling/main.css"]');
return { checks };
