// Error and marker cards of the transcript, and the parser of background-job results.
export { MarkerCard, type MarkerCardProps } from "./MarkerCard";
export { ErrorCard, OPEN_RECHARGE_EVENT, type ErrorCardController, type ErrorCardProps, type ErrorCardStore } from "./ErrorCard";
export { CompactionCard, type CompactionCardProps } from "./CompactionCard";
export { NoticeCard, unwrapNotice, type NoticeCardProps } from "./NoticeCard";
export { TodoCard, type TodoCardProps, type TodoCardStore } from "./TodoCard";
export { BranchSummaryCard, CommandCard, FallbackCard, MetaLine, RulesLine, isBranchSummaryLabel, metaText } from "./smallCards";
export { parseBackgroundJobs, parseBackgroundResult, jobResultSegments, type JobResult, type ResultSegment } from "./backgroundResult";
export { isAsyncResultNotice, noticeJobs, jobIdentity, type NoticeJob } from "./noticeJobs";
export { errorForm, providerNotice, type EngineError, type ErrorForm } from "./errorForms";
export { ResultSegments } from "./ResultSegments";
