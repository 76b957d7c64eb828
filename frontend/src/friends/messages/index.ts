// The messages page: the route's forwarding and card links, and its rules.
export { MessagesPage, type MessagesPageProps } from "./MessagesPage";
export { safeLinkHost } from "./safeLink";
export { deviceErrorTextKey } from "./deviceErrors";
