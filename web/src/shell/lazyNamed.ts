import { createElement, lazy, type ComponentType, type FunctionComponent } from 'react';

type PropsOf<Component> = Component extends ComponentType<infer Props> ? Props : never;

/** A component whose module is a chunk of its own; `fetch` loads the chunk ahead of its first use. */
export type OnDemand<Props> = FunctionComponent<Props> & { fetch: () => Promise<unknown> };

/**
 * A component that lives in a chunk of its own: `load` imports its module and
 * `name` is the component's export there. Render it inside a Suspense: until
 * the chunk has come it suspends; once fetched (by `fetch` or an earlier
 * render) it renders at once, without a frame of the fallback.
 */
export function lazyNamed<Module, Name extends keyof Module & string>(
  load: () => Promise<Module>,
  name: Name,
): OnDemand<PropsOf<Module[Name]>> {
  type Props = PropsOf<Module[Name]>;
  let loaded: ComponentType<Props> | undefined;
  const fetch = () =>
    load().then((module) => {
      loaded = module[name] as ComponentType<Props>;
      return loaded;
    });
  const Lazy = lazy(() => fetch().then((component) => ({ default: component }))) as ComponentType<Props>;
  // A lazy component suspends at its first render even when its module has
  // come; once loaded, the part is rendered as the component itself. The lazy
  // wrapper never commits: the Suspense renders the part again on arrival.
  function Part(props: Props) {
    return createElement((loaded ?? Lazy) as ComponentType<object>, props as object);
  }
  return Object.assign(Part, { fetch });
}
